#!/usr/bin/env bash
# The demo stops at the first failing step, names it and shows the end of its log. Each case runs
# demos of its own, so the cases run side by side as tests of their own:
#
#   program      a program that ends with a failure (no drought flags for Perilos)
#   batch-file   a batch file whose programs fail (a calculator that writes no table): batrun
#                takes every line, then ends with 3; run over an earlier demo, which is replaced;
#                that earlier demo stopped at its first step, a folder of programs without any
#   other-folder an output folder that holds something else is refused and left alone
#   locations    index series files of fewer locations than the monthly series (Pluvix told two
#                locations of three), named with both counts
#   empty-result a program that ends with 0 but leaves its result file empty
#   series-lines an index series file a month line too long or too short after a program that ends
#                with 0, named with its count of lines
#
#   demo_failure_test.sh BIN_DIR CASE
set -euo pipefail

bin="$(readlink -m -- "$1")"
case="$2"
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
demo="$source_tree/install/demo.sh"
small="$here/example-small"

expect() {  # expect TEXT FILE
  local text=""
  IFS= read -r -d '' text <"$2" || true
  [[ "$text" == *"$1"* ]] || fault "expected '$1' in:"$'\n'"$text"
}

# demo_ends RC OUTPUT DEMO-ARGUMENTS...: the demo ends with exit code RC, its output in OUTPUT.
demo_ends() {
  local want="$1" output="$2" rc=0
  shift 2
  "$demo" "$@" >"$output" 2>&1 || rc=$?
  [[ $rc -eq $want ]] || fault "demo $*: exit code $rc, not $want"
}

# programs_with FOLDER PROGRAM BODY: FOLDER holds the built programs, but PROGRAM is a shell script
# of BODY (which may start the built one, "$bin/PROGRAM").
programs_with() {
  local p
  mkdir -p -- "$1"
  for p in "$bin"/*; do ln -s -- "$p" "$1/${p##*/}"; done
  rm -- "$1/$2"
  printf '#!/bin/sh\n%s\n' "$3" >"$1/$2"
  chmod 755 -- "$1/$2"
}

case "$case" in
  program)
    # Perilos without drought flags: end of file on unit 2, exit code 12.
    cp -r -- "$small" "$work/no-flags"
    : >"$work/no-flags/drought.ser"
    demo_ends 1 "$work/a.out" --bin "$bin" --example "$work/no-flags" "$work/out"
    expect "demo: step 16 (perilos in kobramund) failed: perilos in kobramund ended with exit code 12" "$work/a.out"
    expect "(unit= 2)." "$work/a.out"
    [[ ! -s "$work/out/installation/kobramund/agrolos.res" ]] || fault "agrolos ran after the failure"
    ;;

  batch-file)
    # The earlier demo: no programs, so make-installation, its first step, fails.
    mkdir "$work/none"
    demo_ends 1 "$work/a.out" --bin "$work/none" --example "$small" "$work/out"
    expect "demo: step 01 (make-installation) failed: make-installation failed" "$work/a.out"
    expect "no built program 'feedix'" "$work/a.out"
    : >"$work/out/left-from-before"

    # A calculator that writes nothing: batrun goes on, Partix fails at every location, batrun
    # ends with 3 and the demo stops there, with batrun's last line at the end of the step's log.
    # The earlier demo in "out" is replaced.
    mkdir "$work/bin"
    for p in "$bin"/*; do ln -s -- "$p" "$work/bin/${p##*/}"; done
    rm -- "$work/bin/quantor"
    printf '#!/bin/sh\nexit 3\n' >"$work/bin/quantor"
    chmod 755 "$work/bin/quantor"
    demo_ends 1 "$work/b.out" --bin "$work/bin" --example "$small" "$work/out"
    expect "demo: step 08 (batrun cyclix.bat in kobrast) failed: batrun in kobrast ended with exit code 3" "$work/b.out"
    expect "batrun: 6 of 9 programs failed; the first: \"Quantor.exe" "$work/b.out"
    [[ ! -e "$work/out/left-from-before" ]] || fault "the earlier demo was not replaced"
    ;;

  other-folder)
    # A folder that holds something else is left alone.
    mkdir "$work/mine"
    echo keep >"$work/mine/notes.txt"
    demo_ends 1 "$work/c.out" --bin "$bin" --example "$small" "$work/mine"
    expect "is not an earlier demo and not empty" "$work/c.out"
    [[ "$(ls -A "$work/mine")" == "notes.txt" ]] || fault "the folder was changed"
    ;;

  locations)
    # The demo counts the locations of each file on its line of codes: the monthly series' first
    # line, an index series file's second. The lines below hold a year and a month before the
    # values, so counting on them would stop this demo too, but with both counts two too high.
    cp -r -- "$small" "$work/two"
    sed -i '2s/.*/2/' "$work/two/answers/pluvix.txt"
    demo_ends 1 "$work/d.out" --bin "$bin" --example "$work/two" "$work/out"
    expect "demo: step 04 (batrun copycalcselect.bat in rostan) failed: rostamir/pi1.ser has 2 locations, not 3" "$work/d.out"
    ;;

  empty-result)
    # A Tolvring that writes nothing: risk.res keeps the installation's empty file.
    programs_with "$work/bin" tolvring 'exit 0'
    demo_ends 1 "$work/e.out" --bin "$work/bin" --example "$small" "$work/out"
    expect "demo: step 15 (tolvring in kobramund) failed: kobramund/risk.res is missing or empty" "$work/e.out"
    ;;

  series-lines)
    # A Pluvix that leaves pi1.ser a month line too long (its last line twice) or too short; the
    # copy in rostamir is checked.
    #          LINES  AFTER THE BUILT PLUVIX, IN rostan
    for row in "363    tail -n 1 pi1.ser >>pi1.ser" \
               "361    sed -i '\$d' pi1.ser"; do
      read -r lines edit <<<"$row"
      programs_with "$work/bin$lines" pluvix "\"$bin/pluvix\" || exit; $edit"
      demo_ends 1 "$work/$lines.out" --bin "$work/bin$lines" --example "$small" "$work/out$lines"
      expect "demo: step 04 (batrun copycalcselect.bat in rostan) failed: rostamir/pi1.ser has $lines lines, not the 362 of 360 months" "$work/$lines.out"
    done
    ;;

  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
exit "$failed"
