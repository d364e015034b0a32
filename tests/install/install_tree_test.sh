#!/usr/bin/env bash
# What an installed prefix holds, and nothing else: every program, batrun and make-installation in
# PREFIX/bin, stripped of debug information and symbols; the installation template and the example
# data under PREFIX/share/drought-toolkit; the README and the example data's README (with its list
# of sources) under PREFIX/share/doc/drought-toolkit. Every shared file is the source tree's, byte
# for byte.
#
#   install_tree_test.sh PREFIX
set -euo pipefail

. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
prefix="$(readlink -m -- "$1")"

programs=(calorix pluvix vorseld feedix quantor partix mensix aridex tolvring perilos agrolos orvanel batrun)

# The tree, as a sorted list of files.
{
  for p in "${programs[@]}" make-installation; do echo "bin/$p"; done
  (cd "$source_tree/install/template" && find . -type f ! -name .gitkeep | sed 's|^\./|share/drought-toolkit/template/|')
  (cd "$source_tree/install/example" && find . -type f | sed 's|^\./|share/drought-toolkit/example/|')
  printf '%s\n' share/doc/drought-toolkit/README.md share/doc/drought-toolkit/example/README.md \
    share/doc/drought-toolkit/example/SOURCES.md
} | sort >"$work/wanted"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
if ! cmp -s "$work/wanted" "$work/installed"; then
  fault "the installed files differ from those wanted (< wanted, > installed):"
  diff "$work/wanted" "$work/installed" | grep '^[<>]' | head -n 20
fi

# The shared files are the source tree's: one diff for each shared folder, as starting a process is
# slow on some machines. A file missing on either side is the list's fault above.
same() {  # same INSTALLED SOURCE
  local line
  while IFS= read -r line; do
    [[ "$line" == "Only in "* ]] || fault "$1 is not $2: $line"
  done < <(diff -r -q -x .gitkeep -- "$prefix/$1" "$source_tree/$2" 2>&1)
}
same share/doc/drought-toolkit/README.md README.md
same share/doc/drought-toolkit/example/README.md install/example/README.md
same share/doc/drought-toolkit/example/SOURCES.md install/example/SOURCES.md
same bin/make-installation install/make-installation
same share/drought-toolkit/template install/template
same share/drought-toolkit/example install/example

# The programs run by name and carry neither debug information nor a symbol table.
for p in "${programs[@]}" make-installation; do
  [[ ! -f "$prefix/bin/$p" || -x "$prefix/bin/$p" ]] || fault "bin/$p is not executable"
done
installed=()
for p in "${programs[@]}"; do
  [[ ! -f "$prefix/bin/$p" ]] || installed+=("$prefix/bin/$p")
done
# One readelf for all of them: "File: NAME" heads each program's sections.
file="${installed[0]:-}"
declare -A unstripped=()
while IFS= read -r line; do
  case "$line" in
    "File: "*) file="${line#File: }" ;;
    "readelf: "* | "readelf failed") fault "readelf cannot read the programs: $line" ;;
    *.debug_* | *.symtab*) unstripped["$file"]=1 ;;
  esac
done < <(((${#installed[@]} == 0)) || readelf -S -W -- "${installed[@]}" 2>&1 || echo "readelf failed")
for path in "${installed[@]}"; do
  [[ -z "${unstripped["$path"]:-}" ]] || fault "bin/${path##*/} is not stripped"
done
exit "$failed"
