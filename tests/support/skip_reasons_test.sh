#!/usr/bin/env bash
# skip_reasons.sh on a stored ctest log (fixtures/LastTest.log: tests that passed, failed, and were
# skipped with a reason of one line, of two lines and without one), and make test and make sanitize
# on a build whose tests fail and skip: the reason is printed after the failure, and the command
# still fails.
#
#   skip_reasons_test.sh
set -euo pipefail
. "$(dirname -- "$(readlink -f -- "$0")")/../install/check_lib.sh"

mkdir -p "$work/logged/Testing/Temporary"
cp -- "$here/fixtures/LastTest.log" "$work/logged/Testing/Temporary/"
got="$("$here/skip_reasons.sh" "$work/logged")"
expected="skipped: Files.ReadOnlyFileOpensForReadingAndRefusesWrites: run as root (or with CAP_DAC_OVERRIDE), which may write a read-only file: no refusal to see
skipped: Batrun.CopyOntoAFullDisk: this machine does not let a test mount a small file system
skipped: Ways/PlainRun.MatchesPortable/vector32: no reason given"
[[ "$got" == "$expected" ]] || fault "skip_reasons.sh on the stored log printed"$'\n'"$got"$'\n'"not"$'\n'"$expected"

# The make targets that run the tests, each without its build step (make -o), in a tree of their
# own whose build folder holds a failing and a skipped test.
mkdir -p "$work/tree/tests/support"
ln -s -- "$here/skip_reasons.sh" "$work/tree/tests/support/"
#        TARGET   ITS BUILD STEP  BUILD FOLDER
for row in "test     build           build" \
           "sanitize sanitize-build  build-asan"; do
  read -r target step folder <<<"$row"
  mkdir -p "$work/tree/$folder"
  cat >"$work/tree/$folder/CTestTestfile.cmake" <<'EOF'
add_test(Fails "false")
add_test(Skips "sh" "-c" "printf 'x_test.cpp:7: Skipped\\nnothing to see here\\n[  SKIPPED ] Skips (0 ms)\\n'")
set_tests_properties(Skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
EOF
  rc=0
  (cd "$work/tree" && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -f "$source_tree/Makefile" -o "$step" "$target" JOBS=1) \
    >"$work/$target.out" 2>&1 || rc=$?
  ((rc != 0)) || fault "make $target ended with exit code 0 after a failing test"
  grep -q -x -F "skipped: Skips: nothing to see here" "$work/$target.out" ||
    fault "make $target gave no reason for the skipped test after a failing test:"$'\n'"$(<"$work/$target.out")"
done
exit "$failed"
