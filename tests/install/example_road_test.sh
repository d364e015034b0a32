#!/usr/bin/env bash
# The demo's own road on the shipped example (twelve states, 1961-2011) runs through, and the
# example's hand-made files still agree with it: "drought.ser" is the road's "aridex.ser" without
# its first line, and "regsample.ser" holds Iowa's yield departure and its June-August PI and TI as
# Mensix picks them in rostamir and durmiken.
#
#   example_road_test.sh BIN_DIR             runs the demo with the programs of BIN_DIR
#   example_road_test.sh --road DEMO_OUT     checks the road of a demo already run into DEMO_OUT
set -euo pipefail

. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
example="$source_tree/install/example"

if [[ "${1:-}" == --road ]]; then
  demo_installation "" "$(readlink -m -- "$2")"
else
  demo_installation "$1" ""
fi
root="$installation"

tail -n +2 "$root/kobramund/aridex.ser" >"$work/drought.ser"
cmp -s -- "$work/drought.ser" "$example/drought.ser" || fault "drought.ser is not the road's aridex.ser"

paste -d'|' <(tail -n +3 "$root/kobramund/yieldpercent.ser" | tr -d '\r') \
  <(tail -n +3 "$root/rostamir/spi.ser" | tr -d '\r') \
  <(tail -n +3 "$root/durmiken/spi.ser" | tr -d '\r') |
  awk -F'|' '{ printf "%4s%10.4f%10.4f%10.4f\r\n", substr($1,1,4), substr($1,21,8) - 100, substr($2,19,7), substr($3,19,7) }' \
    >"$work/samples"
tail -n +2 "$example/regsample.ser" >"$work/shipped"
cmp -s -- "$work/samples" "$work/shipped" || { fault "regsample.ser differs from the road's samples"; diff "$work/shipped" "$work/samples" | head; }

# Real data leave no field too narrow and no invalid result in any file of the road.
if grep -rl -E '\*|NaN|Inf' "$root" --exclude='*.exe' --exclude='*.bat' >"$work/odd"; then
  fault "asterisks, NaN or Inf in:"
  cat "$work/odd"
fi
exit "$failed"
