#!/usr/bin/env bash
# Cross-builds the programs for a Debian architecture with the tree's own
# toolchain file (cmake/toolchains/<multiarch triplet>.cmake), which also
# writes the tables through the emulator, then checks that they give this
# machine's bytes (compare.sh) and that the target gets its hardening flags.
#
#   check_cross.sh ARCH REF_BUILD [JOBS]
#
# ARCH is a Debian architecture (arm64, s390x); REF_BUILD is this machine's
# build with the benchmarks (build/release). The cross build goes to
# build/cross-ARCH. Needs crossbuild-essential-ARCH and qemu-user.
set -euo pipefail
source "$(dirname "$0")/arguments.sh"
build=build/cross-$arch

cmake -S . -B "$build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF
cmake --build "$build" -j "$jobs"
file "$build/converter/lexbridge" "$build/codepages/cpgen"

tests/cross/compare.sh "$emulator" "$ref/converter/lexbridge" "$ref/codepages/cpgen" \
  "$ref/bench/gen_corpus" "$build/converter/lexbridge" "$build/codepages/cpgen" \
  "$build/tables-for-install"
cmake -DSOURCE_DIR="$PWD" -DSCRATCH="$PWD/$build/hardening-test" -DCXX="$triplet-g++" \
  -DTOOLCHAIN="$toolchain" -P cmake/check_hardening.cmake
