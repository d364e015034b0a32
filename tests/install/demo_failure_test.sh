#!/usr/bin/env bash
# The demo stops at the first failing step, names it and shows the end of its log: once for a
# program that ends with a failure (no drought flags for Perilos), once for a batch file whose
# programs fail although batrun itself ends with 0 (a calculator that writes no table). An earlier
# demo in the output folder is replaced, any other non-empty folder is refused.
#
#   demo_failure_test.sh BIN_DIR
set -euo pipefail

bin="$1"
here="$(dirname -- "$(readlink -f -- "$0")")"
demo="$(readlink -m -- "$here/../../install/demo.sh")"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
failed=0

expect() {  # expect TEXT FILE
  if ! grep -q -F -- "$1" "$2"; then
    echo "expected '$1' in:"
    cat "$2"
    failed=1
  fi
}

# Perilos without drought flags: end of file on unit 2, exit code 12.
cp -r -- "$here/example-small" "$work/no-flags"
: >"$work/no-flags/drought.ser"
rc=0
"$demo" --bin "$bin" --example "$work/no-flags" "$work/out" >"$work/a.out" 2>&1 || rc=$?
[[ $rc -eq 1 ]] || { echo "exit code $rc, not 1"; failed=1; }
expect "demo: step 16 (perilos in kobramund) failed: perilos in kobramund ended with exit code 12" "$work/a.out"
expect "(unit= 2)." "$work/a.out"
[[ ! -s "$work/out/installation/kobramund/agrolos.res" ]] || { echo "agrolos ran after the failure"; failed=1; }

# A calculator that writes nothing: batrun goes on, Partix fails at every location, and the demo
# stops after cyclix.bat on the index series files. The earlier demo in "out" is replaced.
mkdir "$work/bin"
for p in "$bin"/*; do ln -s -- "$p" "$work/bin/${p##*/}"; done
rm -- "$work/bin/quantor"
printf '#!/bin/sh\nexit 3\n' >"$work/bin/quantor"
chmod 755 "$work/bin/quantor"
rc=0
"$demo" --bin "$work/bin" --example "$here/example-small" "$work/out" >"$work/b.out" 2>&1 || rc=$?
[[ $rc -eq 1 ]] || { echo "exit code $rc, not 1"; failed=1; }
expect "demo: step 08 (batrun cyclix.bat in kobrast) failed: kobrast/spi1.ser has 1 lines, not the 362 of 360 months" "$work/b.out"

# A folder that holds something else is left alone.
mkdir "$work/mine"
echo keep >"$work/mine/notes.txt"
rc=0
"$demo" --bin "$bin" --example "$here/example-small" "$work/mine" >"$work/c.out" 2>&1 || rc=$?
[[ $rc -eq 1 ]] || { echo "exit code $rc, not 1"; failed=1; }
expect "is not an earlier demo and not empty" "$work/c.out"
[[ "$(ls -A "$work/mine")" == "notes.txt" ]] || { echo "the folder was changed"; failed=1; }
exit "$failed"
