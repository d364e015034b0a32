#!/usr/bin/env bash
# make-installation from the source tree and from an installed prefix: the tree it lays, the
# programs in kobrast/sub, what it refuses, and --force over a tree in use.
#
#   make_installation_test.sh BIN_DIR BUILD_DIR CMAKE
set -euo pipefail

bin="$1"
build="$2"
cmake="$3"
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
script="$source_tree/install/make-installation"
template="$source_tree/install/template"

# same_tree TREE [PROGRAMS]: TREE holds exactly the template's files, byte for byte, and the three
# programs of PROGRAMS (default: the built ones).
same_tree() {
  local tree="$1" programs="${2:-$bin}" f
  while IFS= read -r -d '' f; do
    f="${f#"$template/"}"
    [[ "${f##*/}" == .gitkeep ]] && continue
    cmp -s -- "$template/$f" "$tree/$f" || fault "$tree: $f is not the template's"
  done < <(find "$template" -type f -print0)
  local laid wanted
  laid="$(cd "$tree" && find . -type f | sort)"
  wanted="$( (cd "$template" && find . -type f ! -name .gitkeep; printf '%s\n' ./kobrast/sub/feedix.exe ./kobrast/sub/Quantor.exe ./kobrast/sub/partix.exe) | sort)"
  [[ "$laid" == "$wanted" ]] || fault "$tree: files differ from the template's: $(diff <(echo "$wanted") <(echo "$laid") | head -n 10)"
  for pair in feedix:feedix.exe quantor:Quantor.exe partix:partix.exe; do
    local program="${pair%%:*}" file="$tree/kobrast/sub/${pair#*:}"
    cmp -s -- "$programs/$program" "$file" || fault "$file is not $programs/$program"
    [[ "$(stat -c %a -- "$file")" == 755 ]] || fault "$file is not mode 755"
  done
}

# expect_refusal RC TEXT COMMAND...: the command ends with RC and says TEXT on standard error.
expect_refusal() {
  local want="$1" text="$2" rc=0
  shift 2
  "$@" >"$work/out" 2>"$work/err" || rc=$?
  [[ $rc -eq $want ]] || fault "$*: exit code $rc, not $want"
  grep -q -F -- "$text" "$work/err" || fault "$*: no '$text' in: $(cat "$work/err")"
}

# The template itself: the separator and Enter files, every other file empty.
[[ "$(od -An -c "$template/kobrast/tab_char.txt" | tr -s ' ')" == " \t \r \n" ]] || fault "tab_char.txt is not a tab, CR, LF"
[[ "$(od -An -c "$template/kobrast/enter.txt" | tr -s ' ')" == " \r \n" ]] || fault "enter.txt is not CR, LF"
filled="$(cd "$template" && find . -type f -size +0 | sort | tr '\n' ' ')"
[[ "$filled" == "./durvan/tab_char.txt ./kobrast/enter.txt ./kobrast/tab_char.txt ./rostan/tab_char.txt " ]] ||
  fault "files with content in the template: $filled"

# A fresh tree, into a missing folder and into an empty one.
"$script" --bin "$bin" "$work/a/tree" >/dev/null || fault "make-installation into a missing folder failed"
same_tree "$work/a/tree"
mkdir "$work/empty"
"$script" --bin "$bin" "$work/empty" >/dev/null || fault "make-installation into an empty folder failed"
same_tree "$work/empty"

# Refusals: a tree in place, a file, no programs, a wrong command line. Nothing is laid.
expect_refusal 1 "is not empty" "$script" --bin "$bin" "$work/a/tree"
echo text >"$work/file"
expect_refusal 1 "is not a folder" "$script" --bin "$bin" "$work/file"
mkdir "$work/nobin"
expect_refusal 1 "no built program 'feedix'" "$script" --bin "$work/nobin" "$work/b"
[[ ! -e "$work/b" ]] || fault "a tree was laid without programs"
expect_refusal 2 "usage:" "$script"
expect_refusal 2 "usage:" "$script" --bin "$bin" "$work/c" "$work/d"
expect_refusal 2 "usage:" "$script" --what "$work/c"

# --force over a tree in use: the user's files stay (a monthly series under another case of
# letters is not shadowed by a new empty one), what is missing comes back, the programs are new.
tree="$work/a/tree"
rm -- "$tree/kobrast/precmonthly.ser" "$tree/kobramund/risk.res" "$tree/kobrast/sub/partix.exe"
printf 'my data\r\n' >"$tree/kobrast/PrecMonthly.ser"
printf 'my window\r\n' >"$tree/kobramund/risk.par"
rm -r -- "$tree/durmiken"
printf 'old\n' >"$tree/kobrast/sub/Quantor.exe"
"$script" --force --bin "$bin" "$tree" >/dev/null || fault "make-installation --force failed"
[[ ! -e "$tree/kobrast/precmonthly.ser" ]] || fault "--force laid precmonthly.ser beside PrecMonthly.ser"
mv -- "$tree/kobrast/PrecMonthly.ser" "$work/mine.ser"
[[ "$(cat "$work/mine.ser")" == $'my data\r' ]] || fault "--force changed the user's monthly series"
[[ "$(cat "$tree/kobramund/risk.par")" == $'my window\r' ]] || fault "--force changed risk.par"
: >"$tree/kobrast/precmonthly.ser"
: >"$tree/kobramund/risk.par"
same_tree "$tree"

# From an installed prefix: the programs, batrun and make-installation in PREFIX/bin, the template
# and the example data in PREFIX/share/drought-toolkit.
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fault "cmake --install failed"; }
for p in calorix pluvix vorseld feedix quantor partix mensix aridex tolvring perilos agrolos orvanel batrun make-installation; do
  [[ -x "$prefix/bin/$p" ]] || fault "$p is not installed in PREFIX/bin"
done
for f in SOURCES.md precmonthly.ser tempmonthly.ser yield.ser yieldpercent.ser risk.par drought.ser regsample.ser \
  README.md answers/pluvix.txt answers/agrolos.txt; do
  cmp -s -- "$source_tree/install/example/$f" "$prefix/share/drought-toolkit/example/$f" || fault "example/$f is not installed"
done
(cd "$work" && PATH="$prefix/bin:$PATH" make-installation tree-from-prefix >/dev/null) || fault "make-installation from the prefix failed"
same_tree "$work/tree-from-prefix" "$prefix/bin"
exit "$failed"
