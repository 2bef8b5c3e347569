#!/usr/bin/env bash
# Extra checks of the protocol client library: its tests under ASan+UBSan, the connection tests under TSan, and
# the fuzz targets for a bounded time, or one of the three (each in a build of its own, so they can run side by side).
# Usage: ardo-client/scripts/check.sh [asan|tsan|fuzz] [fuzz seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/../.."
parts=(asan tsan fuzz)
case ${1:-} in
  asan|tsan|fuzz) parts=("$1"); shift ;;
esac
status=0
for part in "${parts[@]}"; do
  case $part in
    asan)
      # ASan and UBSan: the fuzz build of the host serves these tests too (scripts/sanitizer-build.sh).
      scripts/sanitizer-build.sh fuzz ardo_frame_test ardo_login_test ardo_client_test
      for t in frame login client; do
        ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
      done ;;
    tsan)
      scripts/sanitizer-build.sh tsan ardo_login_test ardo_client_test
      # TSan needs a fixed memory layout on kernels with much address randomisation; turn it off where allowed.
      no_aslr=()
      setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
      for t in login client; do
        TSAN_OPTIONS=halt_on_error=1 "${no_aslr[@]}" ./build-tsan/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
      done ;;
    fuzz)
      ardo-client/fuzz/run.sh "${1:-20}" || status=1 ;;
  esac
done
exit $status
