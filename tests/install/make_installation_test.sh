#!/usr/bin/env bash
# make-installation from the source tree and from an installed prefix: the tree it lays, the
# programs in kobrast/sub, what it refuses, and --force over a tree in use. Each check lays what it
# needs, so the checks run side by side as tests of their own:
#
#   template       the template itself, and the command lines refused before anything is laid
#   new-folder     a tree laid into a missing folder; refused a second time; --force over it in use
#   empty-folder   a tree laid into an empty folder
#   prefix         PREFIX/bin holds the programs, batrun and make-installation, PREFIX/share the
#                  template and the example; make-installation run from PREFIX/bin lays the tree
#
#   make_installation_test.sh BIN_DIR CHECK [PREFIX]
set -euo pipefail

bin="$(readlink -m -- "$1")"
check="$2"
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
script="$source_tree/install/make-installation"
template="$source_tree/install/template"

# same_tree TREE [PROGRAMS]: TREE holds exactly the template's files and folders, byte for byte,
# and the three programs of PROGRAMS (default: the built ones) in kobrast/sub, mode 755. One diff
# compares the trees: starting a process is slow on some machines, and a tree has 200 files.
same_tree() {
  local tree="$1" programs="${2:-$bin}" line pair modes
  while IFS= read -r line; do
    case "$line" in
      "Only in $tree/kobrast/sub: feedix.exe" | "Only in $tree/kobrast/sub: Quantor.exe" | \
        "Only in $tree/kobrast/sub: partix.exe") ;;
      *) fault "$tree is not the template: $line" ;;
    esac
  done < <(diff -r -q -x .gitkeep -- "$template" "$tree" 2>&1)
  for pair in feedix:feedix.exe quantor:Quantor.exe partix:partix.exe; do
    cmp -s -- "$programs/${pair%%:*}" "$tree/kobrast/sub/${pair#*:}" ||
      fault "$tree/kobrast/sub/${pair#*:} is not $programs/${pair%%:*}"
  done
  modes="$(stat -c %a -- "$tree/kobrast/sub/feedix.exe" "$tree/kobrast/sub/Quantor.exe" "$tree/kobrast/sub/partix.exe" 2>&1)" || true
  [[ "$modes" == $'755\n755\n755' ]] || fault "$tree: the programs in kobrast/sub are not mode 755: $modes"
}

# expect_refusal RC TEXT COMMAND...: the command ends with RC and says TEXT on standard error.
expect_refusal() {
  local want="$1" text="$2" rc=0 err=""
  shift 2
  "$@" >"$work/out" 2>"$work/err" || rc=$?
  [[ $rc -eq $want ]] || fault "$*: exit code $rc, not $want"
  IFS= read -r -d '' err <"$work/err" || true
  [[ "$err" == *"$text"* ]] || fault "$*: no '$text' in: $err"
}

case "$check" in
  template)
    # The template itself: the separator and Enter files, every other file empty.
    [[ "$(od -An -c "$template/kobrast/tab_char.txt" | tr -s ' ')" == " \t \r \n" ]] || fault "tab_char.txt is not a tab, CR, LF"
    [[ "$(od -An -c "$template/kobrast/enter.txt" | tr -s ' ')" == " \r \n" ]] || fault "enter.txt is not CR, LF"
    filled="$(cd "$template" && find . -type f -size +0 | sort | tr '\n' ' ')"
    [[ "$filled" == "./durvan/tab_char.txt ./kobrast/enter.txt ./kobrast/tab_char.txt ./rostan/tab_char.txt " ]] ||
      fault "files with content in the template: $filled"

    # Refusals: a folder that holds something, a file, no programs, a wrong command line. Nothing
    # is laid.
    mkdir "$work/used"
    echo text >"$work/used/notes.txt"
    expect_refusal 1 "is not empty" "$script" --bin "$bin" "$work/used"
    [[ "$(ls -A "$work/used")" == notes.txt ]] || fault "make-installation laid files into a folder in use"
    echo text >"$work/file"
    expect_refusal 1 "is not a folder" "$script" --bin "$bin" "$work/file"
    mkdir "$work/nobin"
    expect_refusal 1 "no built program 'feedix'" "$script" --bin "$work/nobin" "$work/b"
    [[ ! -e "$work/b" ]] || fault "a tree was laid without programs"
    expect_refusal 2 "usage:" "$script"
    expect_refusal 2 "usage:" "$script" --bin "$bin" "$work/c" "$work/d"
    expect_refusal 2 "usage:" "$script" --what "$work/c"
    [[ ! -e "$work/c" && ! -e "$work/d" ]] || fault "a wrong command line laid a tree"
    ;;

  new-folder)
    tree="$work/a/tree"
    "$script" --bin "$bin" "$tree" >/dev/null || fault "make-installation into a missing folder failed"
    same_tree "$tree"
    expect_refusal 1 "is not empty" "$script" --bin "$bin" "$tree"

    # --force over a tree in use: the user's files stay (a monthly series under another case of
    # letters is not shadowed by a new empty one), what is missing comes back, the programs are new.
    rm -- "$tree/kobrast/precmonthly.ser" "$tree/kobramund/risk.res" "$tree/kobrast/sub/partix.exe"
    printf 'my data\r\n' >"$tree/kobrast/PrecMonthly.ser"
    printf 'my window\r\n' >"$tree/kobramund/risk.par"
    rm -r -- "$tree/durmiken"
    printf 'old\n' >"$tree/kobrast/sub/Quantor.exe"
    "$script" --force --bin "$bin" "$tree" >/dev/null || fault "make-installation --force failed"
    [[ ! -e "$tree/kobrast/precmonthly.ser" ]] || fault "--force laid precmonthly.ser beside PrecMonthly.ser"
    mv -- "$tree/kobrast/PrecMonthly.ser" "$work/mine.ser"
    [[ "$(<"$work/mine.ser")" == $'my data\r' ]] || fault "--force changed the user's monthly series"
    [[ "$(<"$tree/kobramund/risk.par")" == $'my window\r' ]] || fault "--force changed risk.par"
    : >"$tree/kobrast/precmonthly.ser"
    : >"$tree/kobramund/risk.par"
    same_tree "$tree"
    ;;

  empty-folder)
    mkdir "$work/empty"
    "$script" --bin "$bin" "$work/empty" >/dev/null || fault "make-installation into an empty folder failed"
    same_tree "$work/empty"
    ;;

  prefix)
    prefix="$(readlink -m -- "${3:?the prefix check needs PREFIX}")"
    for p in calorix pluvix vorseld feedix quantor partix mensix aridex tolvring perilos agrolos orvanel batrun make-installation; do
      [[ -x "$prefix/bin/$p" ]] || fault "$p is not installed in PREFIX/bin"
    done
    while IFS= read -r line; do
      fault "the example is not installed: $line"
    done < <(diff -r -q -- "$source_tree/install/example" "$prefix/share/drought-toolkit/example" 2>&1)
    (cd "$work" && PATH="$prefix/bin:$PATH" make-installation tree-from-prefix >/dev/null) || fault "make-installation from the prefix failed"
    same_tree "$work/tree-from-prefix" "$prefix/bin"
    ;;

  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
exit "$failed"
