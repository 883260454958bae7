#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for the given number of seconds
# each, on its corpus below <build dir>/fuzz-corpus (seeded by
# velko_fuzz_seeds on first use). A crash leaves its input in
# <build dir>/fuzz-artifacts/ and makes the script fail.
#   fuzz/run.sh <build dir> <seconds per target> [target ...]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <build dir> <seconds per target> [target ...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$(dirname "$0")"/*_fuzz.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
[ -d "$corpus" ] || "$build/velko_fuzz_seeds" "$corpus"
# Every input is written to a file: a memory file system keeps that fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  log=$build/fuzz-$t.log
  if "$build/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts/$t-" "$corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "$t: ${runs:-?} runs, ${speed:-?} exec/s"
  else
    echo "$t: FAILED (see $log)"
    grep -E "ERROR|SUMMARY|runtime error" "$log" | head -5 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
