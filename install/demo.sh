#!/usr/bin/env bash
# demo.sh [--bin DIR] [--example DIR] [OUT]
#
# The whole drought analysis on example data, as a user goes through it, in a new installation
# laid under OUT (default: build/demo of the source tree): OUT/installation is the tree, OUT/logs
# holds the console output of every step.
#
#   rostan    pluvix, then batrun copycalcselect.bat       precipitation index -> rostamir
#   durvan    calorix, then batrun copycalcselect.bat      temperature index   -> durmiken
#   kobrast   vorseld, batrun cyclix.bat, batrun copycalcselect.bat   SPI     -> kobramund
#   kobramund mensix, aridex, tolvring, perilos, agrolos, orvanel
#   rostamir  mensix;  durmiken  mensix
#
# The example folder holds the user's files (precmonthly.ser, tempmonthly.ser, risk.par,
# yieldpercent.ser, yield.ser, drought.ser, regsample.ser) and answers/ with the console answers of
# every program that asks questions. The programs are taken from --bin DIR (default: build/bin).
#
# A step that fails (a program's exit code is not 0, or a file it should have written is missing,
# empty or short) stops the demo with the step named and the end of its log; exit code 1.
# OUT is removed first when it holds an earlier demo; any other non-empty OUT is refused.
set -euo pipefail

here="$(dirname -- "$(readlink -f -- "$0")")"
source_tree="$(readlink -m -- "$here/..")"
bin="$source_tree/build/bin"
example="$here/example"
out="$source_tree/build/demo"

usage() {
  printf 'usage: demo.sh [--bin DIR] [--example DIR] [OUT]\n' >&2
  exit 2
}

positional=0
while (($# > 0)); do
  case "$1" in
    --bin) (($# >= 2)) || usage; bin="$2"; shift ;;
    --example) (($# >= 2)) || usage; example="$2"; shift ;;
    -*) usage ;;
    *) ((positional == 0)) || usage; positional=1; out="$1" ;;
  esac
  shift
done
bin="$(readlink -m -- "$bin")"
example="$(readlink -m -- "$example")"
out="$(readlink -m -- "$out")"

marker="$out/.drought-demo"
if [[ -e "$out" ]]; then
  if [[ -f "$marker" ]]; then
    rm -rf -- "$out"
  elif [[ -n "$(ls -A -- "$out" 2>/dev/null)" ]]; then
    printf 'demo: %s is not an earlier demo and not empty; give another folder\n' "$out" >&2
    exit 1
  fi
fi
mkdir -p -- "$out/logs"
: >"$marker"
root="$out/installation"
logs="$out/logs"
started=$SECONDS
step=0
current=""

stop() {
  printf '\ndemo: step %s failed: %s\n' "$current" "$1" >&2
  if [[ -n "${2:-}" && -f "$2" ]]; then
    printf -- '--- last lines of %s ---\n' "$2" >&2
    tail -n 20 -- "$2" | tr -d '\r' >&2
  fi
  exit 1
}

# begin NAME: a new step, numbered, with its log file.
begin() {
  step=$((step + 1))
  printf -v current '%02d (%s)' "$step" "$1"
  printf -v log '%s/%02d-%s.log' "$logs" "$step" "${1//[^A-Za-z0-9._-]/_}"
  printf '%02d  %s\n' "$step" "$1"
}

# run FOLDER ANSWERS PROGRAM [ARGS...]: one program in a folder of the installation, its standard
# input from the answer file (or empty), its console output into the step's log.
run() {
  local folder="$1" answers="$2" program="$3" rc=0
  shift 3
  [[ -x "$bin/$program" ]] || stop "no built program $bin/$program"
  [[ -z "$answers" || -f "$answers" ]] || stop "no answer file $answers"
  (cd -- "$root/$folder" && "$bin/$program" "$@" <"${answers:-/dev/null}") >"$log" 2>&1 || rc=$?
  ((rc == 0)) || stop "$program in $folder ended with exit code $rc" "$log"
}

# filled FILE...: every file is there and not empty.
filled() {
  local f
  for f in "$@"; do
    [[ -s "$root/$f" ]] || stop "$f is missing or empty" "$log"
  done
}

# The shell reads the files it checks itself: starting a process is slow on some machines, and
# the demo checks a dozen files.

# read_lines FILE [LINE]: `lines` holds the lines of FILE (a last line without its line end included),
# `words` the number of blank-separated words on line LINE (default 1).
read_lines() {
  local -a all fields
  mapfile -t all <"$1"
  lines=${#all[@]}
  IFS=$' \t\r\v\f' read -r -a fields <<<"${all[${2:-1} - 1]:-}"
  words=${#fields[@]}
}

# series FOLDER FILE LOCATIONS RECORDS: an index series file that holds every location and month.
series() {
  local f="$root/$1/$2"
  filled "$1/$2"
  local lines fields
  read_lines "$f" 2
  fields=$words
  ((lines == $4 + 2)) || stop "$1/$2 has $lines lines, not the $(($4 + 2)) of $4 months" "$log"
  ((fields == $3)) || stop "$1/$2 has $fields locations, not $3" "$log"
}

# copied FOLDER: `names` holds the index series files that FOLDER's copy batch file names.
copied() {
  local line command argument
  names=()
  while IFS= read -r line || [[ -n "$line" ]]; do
    read -r command argument _ <<<"${line//$'\r'/}"
    [[ "$command" != copy || -z "${argument##*\\}" ]] || names+=("${argument##*\\}")
  done <"$root/$1/copycalcselect.bat"
}

# The example's files, and how many locations and months the monthly series hold.
for f in precmonthly.ser tempmonthly.ser risk.par yieldpercent.ser yield.ser drought.ser regsample.ser \
  answers/pluvix.txt answers/calorix.txt answers/vorseld.txt answers/mensix-kobramund.txt \
  answers/mensix-rostamir.txt answers/mensix-durmiken.txt answers/aridex.txt answers/agrolos.txt; do
  [[ -f "$example/$f" ]] || { printf 'demo: the example has no %s (%s)\n' "$f" "$example" >&2; exit 1; }
done
read_lines "$example/precmonthly.ser"
prec_locations=$words prec_months=$((lines - 1))
read_lines "$example/tempmonthly.ser"
temp_locations=$words temp_months=$((lines - 1))
answers="$example/answers"

printf 'The whole drought analysis on %s\n\n' "$example"

begin make-installation
"$here/make-installation" --bin "$bin" "$root" >"$log" 2>&1 || stop "make-installation failed" "$log"

begin "example data"
(
  for f in rostan/precmonthly.ser kobrast/precmonthly.ser durvan/tempmonthly.ser kobramund/risk.par \
    kobramund/yieldpercent.ser kobramund/yield.ser kobramund/drought.ser kobramund/regsample.ser; do
    cp -- "$example/${f#*/}" "$root/$f" || exit 1
  done
) >"$log" 2>&1 || stop "cannot copy the example data into the installation" "$log"

begin "pluvix in rostan"
run rostan "$answers/pluvix.txt" pluvix
begin "batrun copycalcselect.bat in rostan"
run rostan "" batrun copycalcselect.bat
copied rostan
for f in "${names[@]}"; do series rostamir "$f" "$prec_locations" "$prec_months"; done

begin "calorix in durvan"
run durvan "$answers/calorix.txt" calorix
begin "batrun copycalcselect.bat in durvan"
run durvan "" batrun copycalcselect.bat
copied durvan
for f in "${names[@]}"; do series durmiken "$f" "$temp_locations" "$temp_months"; done

begin "vorseld in kobrast"
run kobrast "$answers/vorseld.txt" vorseld
filled kobrast/spi.par kobrast/spi1.par kobrast/spi2.par kobrast/cyclix.bat kobrast/copycalcselect.bat
begin "batrun cyclix.bat in kobrast"
run kobrast "" batrun cyclix.bat
copied kobrast
for f in "${names[@]}"; do series kobrast "$f" "$prec_locations" "$prec_months"; done
begin "batrun copycalcselect.bat in kobrast"
run kobrast "" batrun copycalcselect.bat
copied kobrast
for f in "${names[@]}"; do series kobramund "$f" "$prec_locations" "$prec_months"; done

# Mensix takes the number of locations from "spi.par", which no batch file carries.
begin "spi.par into the selection folders"
for d in kobramund rostamir durmiken; do
  cp -- "$root/kobrast/spi.par" "$root/$d/spi.par" 2>"$log" || stop "cannot copy spi.par into $d" "$log"
done

begin "mensix in rostamir"
run rostamir "$answers/mensix-rostamir.txt" mensix
filled rostamir/spi.ser rostamir/lastspi.txt
begin "mensix in durmiken"
run durmiken "$answers/mensix-durmiken.txt" mensix
filled durmiken/spi.ser durmiken/lastspi.txt
begin "mensix in kobramund"
run kobramund "$answers/mensix-kobramund.txt" mensix
filled kobramund/spi.ser kobramund/lastspi.txt
begin "aridex in kobramund"
run kobramund "$answers/aridex.txt" aridex
filled kobramund/aridex.ser kobramund/risk.par
begin "tolvring in kobramund"
run kobramund "" tolvring
filled kobramund/risk.res
begin "perilos in kobramund"
run kobramund "" perilos
filled kobramund/perilos.res
begin "agrolos in kobramund"
run kobramund "$answers/agrolos.txt" agrolos
filled kobramund/agrolos.res
begin "orvanel in kobramund"
run kobramund "" orvanel
filled kobramund/orvanel.par

printf '\nDone in %d s. The results, under %s:\n' "$((SECONDS - started))" "$root"
show() { printf '  %-28s %s\n' "$1" "$2"; }
copied rostan
for f in "${names[@]}"; do show "rostamir/$f" "precipitation index series (Pluvix)"; done
copied durvan
for f in "${names[@]}"; do show "durmiken/$f" "temperature index series (Calorix)"; done
copied kobrast
for f in "${names[@]}"; do show "kobramund/$f" "SPI series (Quantor through cyclix.bat)"; done
show rostamir/spi.ser "one month of the precipitation index per year (Mensix)"
show durmiken/spi.ser "one month of the temperature index per year (Mensix)"
show kobramund/spi.ser "one month of the SPI per year (Mensix)"
show kobramund/aridex.ser "drought flags (Aridex)"
show kobramund/risk.par "year window with the probability of drought (Aridex)"
show kobramund/risk.res "loss and risk at that probability (Tolvring)"
show kobramund/perilos.res "loss, risk and PD from drought.ser (Perilos)"
show kobramund/agrolos.res "the same for yield.ser (Agrolos)"
show kobramund/orvanel.par "yield departure on PI and TI (Orvanel)"
printf 'Console output of every step: %s\n\n' "$logs"
printf 'The first lines of kobramund/risk.res:\n\n'
head -n 12 -- "$root/kobramund/risk.res" | tr -d '\r'
