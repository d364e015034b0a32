#!/usr/bin/env bash
# What an installed prefix holds, and nothing else: every program, batrun and make-installation in
# PREFIX/bin, stripped of debug information and symbols; the installation template and the example
# data under PREFIX/share/drought-toolkit; the README and the example data's README (with its list
# of sources) under PREFIX/share/doc/drought-toolkit. Every shared file is the source tree's, byte
# for byte.
#
#   install_tree_test.sh PREFIX                   checks a prefix that `make install` filled
#   install_tree_test.sh --install BUILD CMAKE    installs BUILD (stripped) into a new prefix first
set -euo pipefail

. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"

if [[ "${1:-}" == "--install" ]]; then
  prefix="$work/prefix"
  if ! "$3" --install "$2" --prefix "$prefix" --strip >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    exit 1
  fi
else
  prefix="$(readlink -m -- "$1")"
fi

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

# The shared files are the source tree's.
same() {  # same INSTALLED SOURCE
  [[ ! -f "$prefix/$1" ]] || cmp -s -- "$prefix/$1" "$source_tree/$2" || fault "$1 is not $2"
}
same share/doc/drought-toolkit/README.md README.md
same share/doc/drought-toolkit/example/README.md install/example/README.md
same share/doc/drought-toolkit/example/SOURCES.md install/example/SOURCES.md
same bin/make-installation install/make-installation
while IFS= read -r f; do
  case "$f" in
    share/drought-toolkit/template/*) same "$f" "install/template/${f#share/drought-toolkit/template/}" ;;
    share/drought-toolkit/example/*) same "$f" "install/example/${f#share/drought-toolkit/example/}" ;;
  esac
done <"$work/wanted"

# The programs run by name and carry neither debug information nor a symbol table.
for p in "${programs[@]}" make-installation; do
  [[ ! -f "$prefix/bin/$p" || -x "$prefix/bin/$p" ]] || fault "bin/$p is not executable"
done
for p in "${programs[@]}"; do
  [[ -f "$prefix/bin/$p" ]] || continue
  sections="$(readelf -S -W -- "$prefix/bin/$p")" || { fault "readelf cannot read bin/$p"; continue; }
  if grep -q -E '\.debug_|\.symtab' <<<"$sections"; then fault "bin/$p is not stripped"; fi
done
exit "$failed"
