#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan and UBSan on) and runs them side by side, each for a
# bounded time. Usage: ardo-client/fuzz/run.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")"
secs=${1:-20}
out=../../build/fuzz
mkdir -p "$out"
CXX=${FUZZ_CXX:-clang++}
if ! command -v "$CXX" >/dev/null; then
  echo "fuzz: $CXX not found (./scripts/deps.sh installs clang)" >&2
  exit 1
fi
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I../include -I../src)
srcs=(../src/frame.cpp ../src/log.cpp ../src/auth.cpp)
targets=(frame auth)
fuzz_one() {
  local t=$1
  "$CXX" "${flags[@]}" "${t}_fuzz.cpp" "${srcs[@]}" -lfmt -o "$out/${t}_fuzz" || return 1
  mkdir -p "$out/${t}_corpus"
  "$out/${t}_fuzz" -max_total_time="$secs" -max_len=4096 -print_final_stats=0 "$out/${t}_corpus" 2>"$out/${t}.log" \
    || { tail -40 "$out/${t}.log" >&2; return 1; }
}
pids=()
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
