#!/usr/bin/env bash
# Cross-builds the Debian package for another architecture as a porter
# would (dpkg-buildpackage -a ARCH, without the tests, which cannot run
# here), from a copy of the tree in build/deb-ARCH/tessary, then unpacks it
# and checks that the packaged programs, run under qemu-user, and the
# packaged tables give this machine's bytes (compare.sh).
#
#   check_deb.sh ARCH REF_BUILD [JOBS]
#
# Needs crossbuild-essential-ARCH, qemu-user, and the target's C and C++
# run-time libraries known to dpkg (libc6:ARCH, libstdc++6:ARCH, after
# `dpkg --add-architecture ARCH`), which dpkg-shlibdeps reads to write the
# package's dependencies.
set -euo pipefail
source "$(dirname "$0")/arguments.sh"
deb_dir=build/deb-$arch
for lib in libc6 libstdc++6; do
  if ! dpkg-query -W -f='${Status}' "$lib:$arch" 2>/dev/null | grep -q 'ok installed'; then
    echo "$lib:$arch is not installed, so dpkg-shlibdeps cannot write the package's" \
      "dependencies; as root: dpkg --add-architecture $arch; apt-get update;" \
      "apt-get install libc6:$arch=<libc6's version here> libstdc++6:$arch=<libstdc++6's>" >&2
    exit 2
  fi
done

rm -rf "$deb_dir"
mkdir -p "$deb_dir/tessary"
tar --exclude-vcs --exclude=./build --exclude=./out -cf - . | tar -C "$deb_dir/tessary" -xf -
(cd "$deb_dir/tessary" &&
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS=nocheck \
    dpkg-buildpackage -a"$arch" -Pnocheck -us -uc -J"$jobs")

deb=$(ls "$deb_dir"/tessary_*_"$arch".deb)
unpacked=$deb_dir/unpacked
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb --field "$deb" Architecture Depends
tests/cross/compare.sh "$emulator" "$ref/converter/lexbridge" "$ref/codepages/cpgen" \
  "$ref/bench/gen_corpus" "$unpacked/usr/bin/lexbridge" "$unpacked/usr/bin/cpgen" \
  "$unpacked/usr/share/tessary"
