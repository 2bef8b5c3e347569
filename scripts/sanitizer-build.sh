#!/usr/bin/env bash
# Configures (once) and builds the given targets in one of the two sanitizer builds:
#   tsan  build-tsan: ThreadSanitizer (the protocol client's and the server connection's threaded tests)
#   fuzz  build-fuzz: ASan and UBSan with g++'s coverage for AFL++ (-DHALVEC_FUZZ=ON): the host's fuzz targets and
#         the protocol client's tests under ASan and UBSan
# Usage: scripts/sanitizer-build.sh tsan|fuzz TARGET...   (SANITIZER_BUILD_NICE: the compilers' niceness)
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
kind=$1
shift
jobs=${ARDO_CHECK_JOBS:-$(nproc)}
# Line tables are what the sanitizers' reports print; full debug information would only slow the compilers.
debug=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
case $kind in
  tsan)
    dir=build-tsan
    config=(-DCMAKE_BUILD_TYPE=Debug "${debug[@]}" -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1"
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread") ;;
  fuzz)
    dir=build-fuzz
    # Asio picks aligned allocation by a macro of the standard library that not every file has seen by then; ASan
    # reports the frames one file takes from aligned_alloc and another frees as by operator delete. Fixed here.
    flags="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    flags+=" -DASIO_HAS_STD_ALIGNED_ALLOC=1"
    config=(-DCMAKE_BUILD_TYPE=Debug "${debug[@]}" -DHALVEC_FUZZ=ON -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined") ;;
  *)
    echo "usage: scripts/sanitizer-build.sh tsan|fuzz TARGET..." >&2
    exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
  command -v ninja >/dev/null && config+=(-G Ninja)
  cmake -S . -B "$dir" "${config[@]}" >/dev/null
fi
nice -n "${SANITIZER_BUILD_NICE:-0}" cmake --build "$dir" -j"$jobs" --target "$@"
