#!/usr/bin/env bash
# The server-connection tests under ThreadSanitizer, in the same build folder as the protocol client's TSan run.
# Usage: scripts/check-tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tests=(zel_connection_test zel_records_test zel_transfer_test zel_quantum_test zel_text_test zel_maintenance_test)
scripts/sanitizer-build.sh tsan "${tests[@]}"
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
status=0
for t in "${tests[@]}"; do
  # the 96 MB transfer is too slow under TSan for the tests' short request limit
  TSAN_OPTIONS=halt_on_error=1 "${no_aslr[@]}" "./build-tsan/$t" --gtest_brief=1 \
    --gtest_filter=-ZelTransfers.AFileLargerThanTheMemoryBoundTravelsWhole || status=1
done
exit $status
