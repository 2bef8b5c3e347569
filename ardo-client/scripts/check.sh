#!/usr/bin/env bash
# Extra checks of the protocol client library: its tests under ASan+UBSan, the connection tests under TSan, and
# the fuzz targets for a bounded time. Usage: ardo-client/scripts/check.sh [fuzz seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ARDO_CHECK_JOBS:-$(nproc)}
status=0
build() {  # dir flags targets...
  local dir=$1 flags=$2
  shift 2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="${flags%% *}" >/dev/null
  fi
  cmake --build "$dir" -j"$jobs" --target "$@"
}
build build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  ardo_frame_test ardo_login_test ardo_client_test
for t in frame login client; do
  ASAN_OPTIONS=detect_leaks=1 ./build-asan/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
done
build build-tsan "-fsanitize=thread -O1 -g" ardo_login_test ardo_client_test
# TSan needs a fixed memory layout on kernels with much address randomisation; turn it off where allowed.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
for t in login client; do
  TSAN_OPTIONS=halt_on_error=1 "${no_aslr[@]}" ./build-tsan/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
done
ardo-client/fuzz/run.sh "${1:-20}" || status=1
exit $status
