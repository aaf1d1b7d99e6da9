# The arguments every cross check takes, read once: sourced at the top of
# check_cross.sh and check_deb.sh, after their own usage comment (printed
# when an argument is missing). Sets arch, ref, jobs, triplet, toolchain and
# emulator, and moves to the top of the tree.
#
#   ARCH REF_BUILD [JOBS]
if [ $# -lt 2 ]; then
  sed -n '2,/^set/p' "$0" | sed '$d' >&2
  exit 2
fi
arch=$1
ref=$(realpath "$2")
jobs=${3:-2}
cd "$(dirname "$0")/../.."

triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
toolchain=$PWD/cmake/toolchains/$triplet.cmake
if [ ! -f "$toolchain" ]; then
  echo "no toolchain file for $arch: $toolchain" >&2
  exit 2
fi
emulator=$(cmake -DTOOLCHAIN="$toolchain" -P tests/cross/emulator.cmake 2>&1)
