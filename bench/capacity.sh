#!/usr/bin/env bash
# capacity.sh [--bin DIR] [--generator FILE] OUT
#
# The capacity benchmark (make bench-capacity): whole runs of Calorix, Pluvix and the SPI run on
# generated monthly series of the largest size the programs take, each step timed from outside by
# /usr/bin/time -v (wall time, processor time, peak resident memory, exit code).
#
#   calorix  durvan:  calorix, then batrun copycalcselect.bat         ti*.ser  -> durmiken
#   pluvix   rostan:  pluvix, then batrun copycalcselect.bat          pi*.ser  -> rostamir
#   spi      kobrast: vorseld, batrun cyclix.bat, batrun copycalcselect.bat    spi*.ser -> kobramund
#
# Sizes come from the environment; the defaults are the full capacity (a run of about 40 minutes):
#   BENCH_LOCATIONS=10000   locations of the monthly series files and of Calorix and Pluvix
#   BENCH_MONTHS=2000       month lines, from January 1850 on
#   BENCH_LENGTHS=24        Calorix and Pluvix take the run lengths 1 to BENCH_LENGTHS
#   BENCH_SPI_LOCATIONS     locations of the SPI run (default: BENCH_LOCATIONS, at most 9999)
#   BENCH_SPI_LENGTHS=20    the SPI run takes the run lengths 1 to BENCH_SPI_LENGTHS
#   BENCH_RUNS="calorix pluvix spi"   which runs to make, in this order
# The calibration period is 1961-1990, or the first 30 whole years when the series ends earlier.
#
# Under OUT: data/ (precmonthly.ser and tempmonthly.ser, made anew each time by capacity_series),
# installation/ (a fresh tree from install/make-installation, the data copied in), answers/ (the
# console answers), logs/ (each step's standard output, standard error and /usr/bin/time report).
# An OUT left by an earlier run of this script is cleared first; any other non-empty OUT is refused.
#
# A step passes when its exit code is 0, its standard error is what a normal end writes, and the
# index series files it copies hold every location and month. The SPI run's programs are started by
# batrun, which does not look at their exit codes: their failure messages, on batrun's standard
# error, are counted and the first ones shown. The peak memory of a batrun step is that of the
# largest process it started or of batrun itself (the kernel's figure for a process and the
# children it waited for).
#
# Exit code: 0 when every step passed; 1 when a step failed or the benchmark could not run; 2 for a
# wrong command line.
set -euo pipefail

here="$(dirname -- "$(readlink -f -- "$0")")"
source_tree="$(readlink -m -- "$here/..")"
bin="$source_tree/build-bench/bin"
generator=""
out=""

usage() {
  printf 'usage: capacity.sh [--bin DIR] [--generator FILE] OUT\n' >&2
  exit 2
}

die() {
  printf 'capacity: %s\n' "$1" >&2
  exit 1
}

while (($# > 0)); do
  case "$1" in
    --bin) (($# >= 2)) || usage; bin="$2"; shift ;;
    --generator) (($# >= 2)) || usage; generator="$2"; shift ;;
    -h | --help) sed -n '2,35s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) usage ;;
    *) [[ -z "$out" ]] || usage; out="$1" ;;
  esac
  shift
done
[[ -n "$out" ]] || usage
bin="$(readlink -m -- "$bin")"
[[ -n "$generator" ]] || generator="$bin/capacity_series"
generator="$(readlink -m -- "$generator")"
out="$(readlink -m -- "$out")"

# A whole number from the environment, within bounds.
setting() {
  local name="$1" default="$2" low="$3" high="$4" value
  value="${!name:-$default}"
  [[ "$value" =~ ^[0-9]+$ ]] && ((10#$value >= low && 10#$value <= high)) ||
    die "$name must be a whole number from $low to $high, not '$value'"
  printf '%d' "$((10#$value))"
}
locations="$(setting BENCH_LOCATIONS 10000 1 10000)"
months="$(setting BENCH_MONTHS 2000 12 2000)"
lengths="$(setting BENCH_LENGTHS 24 1 24)"
spi_default=$((locations < 9999 ? locations : 9999))
spi_locations="$(setting BENCH_SPI_LOCATIONS "$spi_default" 1 "$locations")"
((spi_locations <= 9999)) || die "BENCH_SPI_LOCATIONS must be at most 9999, not $spi_locations"
spi_lengths="$(setting BENCH_SPI_LENGTHS 20 1 20)"
runs="${BENCH_RUNS:-calorix pluvix spi}"
for r in $runs; do
  case "$r" in calorix | pluvix | spi) ;; *) die "BENCH_RUNS names calorix, pluvix and spi, not '$r'" ;; esac
done

first_year=1850
whole_years=$((months / 12))
last_year=$((first_year + (months - 1) / 12))
if ((first_year + whole_years - 1 >= 1990)); then
  cal_begin=1961
  cal_end=1990
else
  cal_begin=$first_year
  cal_end=$((first_year + (whole_years < 30 ? whole_years : 30) - 1))
fi

[[ -x /usr/bin/time ]] || die "no /usr/bin/time (GNU time; on Debian or Ubuntu: apt-get install time)"
"/usr/bin/time" -v true >/dev/null 2>&1 || die "/usr/bin/time does not take -v (GNU time is needed)"
[[ -x "$generator" ]] || die "no generator $generator (build with -DDTK_BENCH=ON, or name it with --generator)"
for p in calorix pluvix vorseld feedix quantor partix batrun; do
  [[ -x "$bin/$p" ]] || die "no built program $bin/$p (name the programs' folder with --bin DIR)"
done

marker="$out/.drought-capacity"
if [[ -e "$out" ]]; then
  if [[ -f "$marker" ]]; then
    rm -rf -- "$out/data" "$out/installation" "$out/answers" "$out/logs"
  elif [[ -n "$(ls -A -- "$out" 2>/dev/null)" ]]; then
    die "$out is not an earlier capacity benchmark and not empty; give another folder"
  fi
fi
mkdir -p -- "$out"
: >"$marker"
mkdir -p -- "$out/data" "$out/answers" "$out/logs"
root="$out/installation"
logs="$out/logs"

# The disk the run fills: every index series file of a run twice (the working folder and the
# selection folder), work.ser, and five copies of the monthly series.
series_bytes() { printf '%d' "$(((8 + 7 * $1) * (months + 2)))"; }
need=$((5 * $(series_bytes "$locations")))
for r in $runs; do
  case "$r" in
    calorix | pluvix) need=$((need + (2 * lengths + 1) * $(series_bytes "$locations"))) ;;
    spi) need=$((need + (2 * spi_lengths + 1) * $(series_bytes "$spi_locations"))) ;;
  esac
done
free_kb="$(df -Pk -- "$out" | awk 'NR == 2 { print $4 }')"
((need / 1024 < free_kb)) ||
  die "the run needs about $((need / 1048576)) MiB of disk under $out; $((free_kb / 1024)) MiB are free"

printf 'Capacity benchmark: %d locations x %d months (%d-%d), calibration %d-%d\n' \
  "$locations" "$months" "$first_year" "$last_year" "$cal_begin" "$cal_end"
printf '  Calorix, Pluvix: %d run lengths; SPI run: %d locations, %d run lengths; runs: %s\n' \
  "$lengths" "$spi_locations" "$spi_lengths" "$runs"
printf '  programs from %s; logs in %s; about %d MiB of disk\n\n' "$bin" "$logs" "$((need / 1048576))"

# The table at the end: one row per step.
declare -a row_name=() row_wall=() row_cpu=() row_peak=() row_rc=() row_note=()
count=0
failed=0
base=""

# timed NAME FOLDER INPUT COMMAND...: runs COMMAND in FOLDER under /usr/bin/time -v, standard input
# from INPUT, standard output and error into the step's logs; adds the step's row to the table.
# Sets rc to the command's exit code (128 + the signal when a signal ended it).
timed() {
  local name="$1" folder="$2" input="$3"
  shift 3
  count=$((count + 1))
  base="$logs/$(printf '%02d' "$count")-${name//[^A-Za-z0-9._-]/_}"
  printf '%02d  %-38s started %s\n' "$count" "$name" "$(date +%H:%M:%S)"
  rc=0
  (cd -- "$folder" && exec /usr/bin/time -v -o "$base.time" "$@" <"$input" >"$base.out" 2>"$base.err") || rc=$?
  local wall="-" cpu="-" peak="-"
  [[ -s "$base.time" ]] && read -r wall cpu peak < <(awk -F': ' '
    /Elapsed \(wall clock\) time/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; ++i) w = w * 60 + p[i] }
    /User time \(seconds\)/ { c += $2 }
    /System time \(seconds\)/ { c += $2 }
    /Maximum resident set size/ { m = $2 / 1024 }
    END { printf "%.2f %.2f %.1f\n", w, c, m }' "$base.time")
  row_name+=("$name")
  row_wall+=("$wall")
  row_cpu+=("$cpu")
  row_peak+=("$peak")
  row_rc+=("$rc")
  row_note+=("")
}

# note TEXT: the remark of the last step in the table; a failure mark makes the benchmark fail.
note() { row_note[count - 1]="$1"; }
# per_location N: the wall time of the last step per location, in ms.
per_location() { awk -v w="${row_wall[count - 1]}" -v n="$1" 'BEGIN { printf "%.1f ms per location", 1000 * w / n }'; }
fail_step() {
  note "FAILED: $1"
  failed=1
  printf '    FAILED: %s (logs: %s.*)\n' "$1" "$base" >&2
}

# ends_normally: the last step ended with exit code 0 and only the end-of-run lines on standard error.
ends_normally() {
  if ((rc != 0)); then
    fail_step "exit code $rc: $(head -c 200 "$base.err" | tr -d '\r' | head -n 1)"
    return 1
  fi
  if ! cmp -s "$base.err" <(printf 'Program Completed\r\nPress Enter to Continue.\r\n'); then
    fail_step "standard error is not the two end-of-run lines: $(grep -v -m 1 -e '^Program Completed' -e '^Press Enter to Continue\.' "$base.err" | tr -d '\r')"
    return 1
  fi
}

# batrun_ok: the last batrun step ended with 0 and wrote nothing to standard error.
batrun_ok() {
  if ((rc != 0)); then
    fail_step "exit code $rc: $(head -n 1 "$base.err")"
    return 1
  fi
  if [[ -s "$base.err" ]]; then
    fail_step "batrun reported: $(head -n 1 "$base.err" | tr -d '\r')"
    return 1
  fi
}

# complete FOLDER PREFIX N COUNT: the index series files PREFIX1.ser ... PREFIX{COUNT}.ser in FOLDER
# hold N locations and every month: their size, the location numbers and the length of the last row.
complete() {
  local folder="$1" prefix="$2" n="$3" k f header size numbers last
  header=$((n > 1 ? 42 : 31))
  for ((k = 1; k <= $4; ++k)); do
    f="$folder/$prefix$k.ser"
    [[ -f "$f" ]] || { fail_step "no $f"; return 1; }
    size="$(stat -c %s -- "$f")"
    numbers="$(sed -n '2{p;q;}' -- "$f" | wc -w)"
    last="$(tail -n 1 -- "$f" | tr -d '\r\n' | wc -c)"
    if ((size != header + (8 + 7 * n) * (months + 1) || numbers != n || last != 6 + 7 * n)); then
      fail_step "$f: $size bytes, $numbers location numbers, last row of $last characters; not $n locations x $months months"
      return 1
    fi
  done
}

# answers FILE FIRST N COUNT: the console answers of the run dialogue, after the line FIRST when it is
# not empty: N locations, the calibration period, the run lengths 1 to COUNT.
answers() {
  local file="$1" first="$2" n="$3" count="$4" k
  {
    [[ -z "$first" ]] || printf '%s\n' "$first"
    printf '%d\n%d\n%d\n%d\n' "$n" "$cal_begin" "$cal_end" "$count"
    for ((k = 1; k <= count; ++k)); do printf '%d\n' "$k"; done
  } >"$file"
}

started=$SECONDS

timed "generate precmonthly.ser" "$out/data" /dev/null \
  "$generator" prec "$locations" "$months" "$first_year" precmonthly.ser
((rc == 0)) || { fail_step "exit code $rc: $(head -n 1 "$base.err")"; }
timed "generate tempmonthly.ser" "$out/data" /dev/null \
  "$generator" temp "$locations" "$months" "$first_year" tempmonthly.ser
((rc == 0)) || { fail_step "exit code $rc: $(head -n 1 "$base.err")"; }
((failed == 0)) || die "the monthly series could not be made"

timed "make-installation" "$out" /dev/null "$source_tree/install/make-installation" --bin "$bin" "$root"
((rc == 0)) || { fail_step "exit code $rc: $(head -n 1 "$base.err")"; die "the installation could not be laid"; }
cp -- "$out/data/tempmonthly.ser" "$root/durvan/tempmonthly.ser"
cp -- "$out/data/precmonthly.ser" "$root/rostan/precmonthly.ser"
cp -- "$out/data/precmonthly.ser" "$root/kobrast/precmonthly.ser"

# index_run PROGRAM FOLDER PREFIX SELECTION: Calorix or Pluvix and its copy batch file.
index_run() {
  local program="$1" folder="$2" prefix="$3" selection="$4"
  answers "$out/answers/$program.txt" n "$locations" "$lengths"
  timed "$program in $folder" "$root/$folder" "$out/answers/$program.txt" "$bin/$program"
  ends_normally || return 0
  note "$(per_location "$locations")"
  timed "batrun copycalcselect.bat in $folder" "$root/$folder" /dev/null "$bin/batrun" copycalcselect.bat
  batrun_ok || return 0
  complete "$root/$selection" "$prefix" "$locations" "$lengths" || return 0
  note "$lengths files of $locations x $months checked"
}

# The SPI run: Vorseld, the run batch file, the copy batch file.
spi_run() {
  local k="$root/kobrast" ticker completed failures
  answers "$out/answers/vorseld.txt" "" "$spi_locations" "$spi_lengths"
  timed "vorseld in kobrast" "$k" "$out/answers/vorseld.txt" "$bin/vorseld"
  ends_normally || return 0

  # A line a minute while the run batch file works: the location counter Feedix keeps.
  (
    while sleep 60; do
      printf '      ... location %s of %d\n' "$(tr -dc 0-9 <"$k/spi2.par" 2>/dev/null)" "$spi_locations"
    done
  ) &
  ticker=$!
  timed "batrun cyclix.bat in kobrast" "$k" /dev/null "$bin/batrun" cyclix.bat
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  # Feedix and Partix each end with the two end-of-run lines; anything else on standard error is a
  # failure of a program the batch file started (or a message of batrun).
  completed="$(grep -c '^Program Completed' "$base.err" || true)"
  failures="$(grep -v -c -e '^Program Completed' -e '^Press Enter to Continue\.' "$base.err" || true)"
  if ((rc != 0)); then
    fail_step "exit code $rc: $(head -n 1 "$base.err")"
    return 0
  fi
  if ((failures > 0 || completed != 2 * spi_locations)); then
    fail_step "$failures failure lines, $completed of $((2 * spi_locations)) Feedix and Partix runs ended; first: $(grep -v -m 1 -e '^Program Completed' -e '^Press Enter to Continue\.' "$base.err" | tr -d '\r')"
    grep -v -e '^Program Completed' -e '^Press Enter to Continue\.' "$base.err" | head -n 5 | tr -d '\r' | sed 's/^/      /' >&2
    return 0
  fi
  note "$(per_location "$spi_locations") (Feedix, Quantor, Partix)"
  timed "batrun copycalcselect.bat in kobrast" "$k" /dev/null "$bin/batrun" copycalcselect.bat
  batrun_ok || return 0
  complete "$root/kobramund" spi "$spi_locations" "$spi_lengths" || return 0
  note "$spi_lengths files of $spi_locations x $months checked"
}

for r in $runs; do
  case "$r" in
    calorix) index_run calorix durvan ti durmiken ;;
    pluvix) index_run pluvix rostan pi rostamir ;;
    spi) spi_run ;;
  esac
done

printf '\n%-40s %10s %10s %10s %5s  %s\n' "step" "wall s" "cpu s" "peak MiB" "exit" "remark"
for ((i = 0; i < count; ++i)); do
  printf '%-40s %10s %10s %10s %5s  %s\n' "${row_name[i]}" "${row_wall[i]}" "${row_cpu[i]}" "${row_peak[i]}" \
    "${row_rc[i]}" "${row_note[i]}"
done
printf '\nDone in %d s.' "$((SECONDS - started))"
if ((failed != 0)); then
  printf ' A step FAILED; see the remarks above and %s.\n' "$logs"
  exit 1
fi
printf ' Every step passed.\n'
