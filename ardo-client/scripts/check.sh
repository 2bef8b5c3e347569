#!/usr/bin/env bash
# Extra checks of the protocol client library: its tests under ASan+UBSan, the connection tests under TSan, and
# the fuzz targets for a bounded time. Usage: ardo-client/scripts/check.sh [fuzz seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
# ASan and UBSan: the fuzz build of the host serves these tests too (scripts/sanitizer-build.sh).
scripts/sanitizer-build.sh fuzz ardo_frame_test ardo_login_test ardo_client_test
for t in frame login client; do
  ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
done
scripts/sanitizer-build.sh tsan ardo_login_test ardo_client_test
# TSan needs a fixed memory layout on kernels with much address randomisation; turn it off where allowed.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
for t in login client; do
  TSAN_OPTIONS=halt_on_error=1 "${no_aslr[@]}" ./build-tsan/ardo-client/ardo_${t}_test --gtest_brief=1 || status=1
done
ardo-client/fuzz/run.sh "${1:-20}" || status=1
exit $status
