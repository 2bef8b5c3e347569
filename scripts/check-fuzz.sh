#!/usr/bin/env bash
# The host's fuzz targets (tests/fuzz/*_fuzz.cpp) under AFL++ with ASan and UBSan, each for a bounded time from
# the small corpus tests/fuzz/seeds.sh writes. g++ builds them (build-fuzz/, configured with -DHALVEC_FUZZ=ON).
# A crash, a sanitizer report or an input that hangs fails the run; the input is kept in build-fuzz/crashes/.
# Replay one with: build-fuzz/fuzz/<target> <file>
# Usage: scripts/check-fuzz.sh [seconds per target, default 15] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-15}
shift || true
dir=build-fuzz
if ! command -v afl-fuzz >/dev/null; then
  echo "fuzz: afl-fuzz not found (./scripts/deps.sh installs afl++)" >&2
  exit 1
fi
scripts/sanitizer-build.sh fuzz fuzz_targets
tests/fuzz/seeds.sh "$dir/seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# Reports of a replay: symbolised, leaks left to the host tests.
replay_env=(ASAN_OPTIONS=detect_leaks=0:symbolize=1 UBSAN_OPTIONS=print_stacktrace=1)
symbolizer=$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | head -1 || true)
[ -n "$symbolizer" ] && replay_env+=(ASAN_SYMBOLIZER_PATH="$symbolizer")

export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
  AFL_BENCH_UNTIL_CRASH=1
scratch=$PWD/$dir/scratch
# One target: its findings on stderr, its summary on stdout; fails when it finds something.
fuzz_one() {
  local t=$1 bin=$dir/fuzz/$1 out=$dir/afl/$1 kept=$dir/crashes/$1 found=0 f
  export HALVEC_FUZZ_SCRATCH=$scratch/$t
  rm -rf "$out" "$HALVEC_FUZZ_SCRATCH"
  mkdir -p "$out" "$HALVEC_FUZZ_SCRATCH"
  if ! compgen -G "$dir/seeds/$t/*" >/dev/null; then
    echo "fuzz: $t: no seeds (tests/fuzz/seeds.sh writes them)" >&2
    return 1
  fi
  # The seeds first, each once, so that a seed that fails is reported as itself.
  if ! env "${replay_env[@]}" "$bin" "$dir/seeds/$t"/* >"$out.seeds.log" 2>&1; then
    echo "fuzz: $t: a seed fails" >&2
    tail -40 "$out.seeds.log" >&2
    return 1
  fi
  env -u ASAN_OPTIONS -u UBSAN_OPTIONS afl-fuzz -i "$dir/seeds/$t" -o "$out" -m none -t 2000 -V "$secs" -c 0 \
    -- "$bin" >"$out.log" 2>&1 || { echo "fuzz: $t: afl-fuzz failed" >&2; tail -20 "$out.log" >&2; return 1; }
  shopt -s nullglob
  for f in "$out"/default/crashes/id:*; do
    mkdir -p "$kept"
    cp "$f" "$kept/"
    if [ $found -eq 0 ]; then
      echo "fuzz: $t: crash, input kept as $kept/$(basename "$f")" >&2
      env "${replay_env[@]}" "$bin" "$f" 2>&1 | sed -n '/ERROR: \|runtime error\|fuzz check failed/,$p' | head -40 >&2 || true
    fi
    found=1
  done
  # A hang under the fuzzer may be the machine's load: it counts only when it hangs again.
  for f in "$out"/default/hangs/id:*; do
    if ! timeout 20 env "${replay_env[@]}" "$bin" "$f" >/dev/null 2>&1; then
      mkdir -p "$kept"
      cp "$f" "$kept/"
      echo "fuzz: $t: input fails or hangs on replay, kept as $kept/$(basename "$f")" >&2
      found=1
    fi
  done
  shopt -u nullglob
  rm -rf "$HALVEC_FUZZ_SCRATCH"
  [ $found -eq 0 ] || return 1
  local stats=$out/default/fuzzer_stats runs queue
  runs=$(awk -F' *: *' '$1=="execs_done"{print $2}' "$stats" 2>/dev/null || true)
  queue=$(awk -F' *: *' '$1=="corpus_count"{print $2}' "$stats" 2>/dev/null || true)
  echo "fuzz: $t: ${runs:-?} runs, ${queue:-?} inputs in the queue, nothing found"
}

# The targets side by side, each on one core, $HALVEC_FUZZ_JOBS at a time; their reports in the targets' order.
jobs=${HALVEC_FUZZ_JOBS:-${ARDO_CHECK_JOBS:-$(nproc)}}
mkdir -p "$dir/afl"
pids=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$t" >"$dir/afl/$t.report" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$dir/afl/${targets[$i]}.report"
done
rm -rf "$scratch"
exit $status
