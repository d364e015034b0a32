#!/usr/bin/env bash
# The whole road of a drought analysis on three states, 1961-1990, through the demo script: a new
# installation, Pluvix and Calorix with their copy batch files, Vorseld, cyclix.bat and
# copycalcselect.bat, then Mensix in the three selection folders, Aridex, Tolvring, Perilos,
# Agrolos and Orvanel. Every file of expected/ must come out byte for byte.
#
#   whole_road_test.sh BIN_DIR
set -euo pipefail

bin="$1"
here="$(dirname -- "$(readlink -f -- "$0")")"
source_tree="$(readlink -m -- "$here/../..")"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

if ! "$source_tree/install/demo.sh" --bin "$bin" --example "$here/example-small" "$work/demo" >"$work/demo.out" 2>&1; then
  echo "the demo stopped:"
  cat "$work/demo.out"
  exit 1
fi

failed=0
while IFS= read -r -d '' expected; do
  name="${expected#"$here/expected/"}"
  actual="$work/demo/installation/$name"
  if [[ ! -f "$actual" ]]; then
    echo "missing: $name"
    failed=1
  elif ! cmp -s -- "$expected" "$actual"; then
    echo "differs: $name"
    diff -- "$expected" "$actual" | head -n 20 | cat -A
    failed=1
  fi
done < <(find "$here/expected" -type f -print0 | sort -z)

# The demo names the step, the result files and the head of the risk report.
for text in "18  orvanel in kobramund" "kobramund/risk.res" "Probability of Drought:  0.20"; do
  if ! grep -q -F -- "$text" "$work/demo.out"; then
    echo "the demo's report lacks: $text"
    failed=1
  fi
done
exit "$failed"
