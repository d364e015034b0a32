#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (cmake -DDTK_FUZZ=ON with clang), each on its seed corpus
# plus a working corpus kept in the build folder, and reports executions and findings.
#
#   run_fuzz.sh BUILD_DIR SECONDS_PER_TARGET [--jobs N] [TARGET...]
#   run_fuzz.sh BUILD_DIR --total SECONDS [--jobs N] [TARGET...]   (the time shared among the targets)
#
# A finding leaves its input in BUILD_DIR/fuzz-runs/TARGET/artifacts/; add it to
# tests/robustness/fuzz/corpus/TARGET/ as a regression case once it is fixed. Exits non-zero when
# any target found something.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
total=""
seconds=""
if [ "${1:-}" = "--total" ]; then
  total=$2
  shift 2
else
  seconds=$1
  shift
fi
jobs=1
if [ "${1:-}" = "--jobs" ]; then
  jobs=$2
  shift 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/bin/*_fuzz; do
    [ -x "$f" ] && targets+=("$(basename "$f" _fuzz)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzz: no fuzz targets in $build/bin (configure with -DDTK_FUZZ=ON)" >&2
  exit 2
fi
if [ -n "$total" ]; then
  seconds=$(( total * jobs / ${#targets[@]} ))
  [ "$seconds" -ge 2 ] || seconds=2
fi

runs="$build/fuzz-runs"
run_one() {
  local t=$1
  local dir="$runs/$t"
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # Paths are absolute: the targets work in scratch folders of their own.
  "$build/bin/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=16384 \
    -print_final_stats=1 -dict="$here/numbers.dict" -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "$here/corpus/$t" >"$dir/log.txt" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || true
    pids=("${pids[@]:1}")
  fi
done
wait || true

for t in "${names[@]}"; do
  log="$runs/$t/log.txt"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | awk '{print $2}')
  # Inputs slower than libFuzzer's report threshold are noted, not counted as findings.
  found=$(ls "$runs/$t/artifacts" | grep -c -v '^slow-unit-' || true)
  slow=$(ls "$runs/$t/artifacts" | grep -c '^slow-unit-' || true)
  if grep -q -E 'ERROR: libFuzzer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error|robustness violation' "$log" || [ "$found" -gt 0 ]; then
    echo "fuzz $t: FINDING after ${execs:-?} executions (${seconds}s); see $log and $runs/$t/artifacts/"
    status=1
  else
    note=""
    [ "$slow" -gt 0 ] && note=" ($slow slow inputs kept in $runs/$t/artifacts/)"
    echo "fuzz $t: ${execs:-?} executions in ${seconds}s, no finding$note"
  fi
done
exit $status
