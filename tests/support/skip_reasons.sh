#!/usr/bin/env bash
# Prints why each test of the last ctest run in BUILD_DIR was skipped, one line a test: ctest itself
# lists a skipped test as "(Skipped)" alone, and GoogleTest's reason stays in the run's log.
# Prints nothing when no test was skipped.
set -euo pipefail
log="${1:?usage: skip_reasons.sh BUILD_DIR}/Testing/Temporary/LastTest.log"
[[ -f "$log" ]] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
  / Skipped$/ && name != "" { reason = ""; taking = 1; next }
  taking && /^\[  SKIPPED \]/ { printf "skipped: %s: %s\n", name, (reason == "" ? "no reason given" : reason); taking = 0; next }
  taking { reason = reason (reason == "" ? "" : " ") $0 }
' "$log"
