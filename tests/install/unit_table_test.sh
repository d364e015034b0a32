#!/usr/bin/env bash
# The README's table of unit numbers holds what the programs do. Every row "| program | unit |
# files |" is run against the built program in the installation that the demo's road leaves behind
# (each program in its own folder, with the demo's answers):
#
# - each file named in backticks, removed, stops the program with the missing-file message on that
#   unit, which also proves that this file is the one the program opens there; in a range
#   "`pi1.ser` ... `pi24.ser`" a file the run does not need (a run length not chosen) may be
#   missing, but at least one file of the range must be needed;
# - a file named on two units of one program is opened twice: removed, it names the first unit; with
#   letters where its numbers belong, the second;
# - "standard input" at its end stops the program on unit 5, "standard output" refused (a full
#   device) on unit 6;
# - and the other way round: without any other file of its folder, or with standard input at its
#   end or standard output full where the table names no such row, the program still ends normally.
#
#   unit_table_test.sh BIN_DIR
set -euo pipefail

bin="$(readlink -m -- "$1")"
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
readme="$source_tree/README.md"
answers="$source_tree/install/example/answers"

if ! "$source_tree/install/demo.sh" --bin "$bin" "$work/demo" >"$work/demo.out" 2>&1; then
  echo "the demo stopped:"
  cat "$work/demo.out"
  exit 1
fi
road="$work/demo/installation"

# Where each program runs, and how: its folder, its standard input, and what the folder needs
# beyond the road's end. Calorix and Pluvix take their settings from "spi.par" (answer "y"), so that
# every file they can open is opened; Feedix feeds the last location again, Partix gathers it again.
cp -- "$road/kobrast/spi.par" "$road/rostan/spi.par"
cp -- "$road/kobrast/spi.par" "$road/durvan/spi.par"
cp -- "$road/kobrast/work/work.ser" "$road/kobrast/work.ser"
rm -rf -- "$road/kobrast/sub" "$road/kobrast/work"  # the programs under test are those of BIN_DIR
printf 'y\n' >"$work/yes.txt"
folder_of() {
  case "$1" in
    pluvix) echo rostan ;;
    calorix) echo durvan ;;
    vorseld | feedix | partix) echo kobrast ;;
    *) echo kobramund ;;
  esac
}
input_of() {
  case "$1" in
    pluvix | calorix) echo "$work/yes.txt" ;;
    vorseld | aridex | agrolos) echo "$answers/$1.txt" ;;
    mensix) echo "$answers/mensix-kobramund.txt" ;;
    *) echo /dev/null ;;
  esac
}
prepare() {  # prepare PROGRAM FOLDER: the state the program runs in
  case "$1" in
    feedix) printf ' 11\r\n' >"$2/spi2.par" ;;
  esac
}

missing_message() {
  printf 'The value of the STATUS specifier in an OPEN statement does not match the file status (unit=%2d).' "$1"
}

# run PROGRAM STDIN STDOUT [remove FILE | letters FILE]: the program in a fresh copy of its folder
# (in $scratch), optionally without FILE or with letters in place of the digits of FILE; sets rc and
# first (the first line of standard error).
run() {
  local program="$1" input="$2" output="$3" change="${4:-}" file="${5:-}" folder
  folder="$(folder_of "$program")"
  rm -rf -- "$scratch/run"
  cp -a -- "$road/$folder" "$scratch/run"
  prepare "$program" "$scratch/run"
  case "$change" in
    remove) rm -f -- "$scratch/run/$file" ;;
    letters) awk '{ gsub(/[0-9]/, "x"); printf "%s\r\n", $0 }' "$road/$folder/$file" >"$scratch/run/$file" ;;
  esac
  rc=0
  (cd "$scratch/run" && "$bin/$program" <"$input" >"$output" 2>"$scratch/err") || rc=$?
  first="$(head -n 1 "$scratch/err" | tr -d '\r')"
}

# The table: the lines after its head row, up to the first line that is not a row.
awk '/^\| program \| unit \| file \|$/ { on = 1; getline; next }
     on && !/^\|/ { exit }
     on { print }' "$readme" >"$work/rows"
[[ -s "$work/rows" ]] || { echo "README.md has no table headed | program | unit | file |"; exit 1; }

declare -A units_of       # "program file" -> the units it is named on, in table order
declare -A optional       # "program file" -> 1 for a file of a range
declare -A has_row        # "program 5", "program 6", "program file" -> 1
programs=()
while IFS='|' read -r _ program unit files _; do
  program="$(tr -d ' `' <<<"$program")"
  unit="$(tr -d ' ' <<<"$unit")"
  [[ -n "$program" && "$unit" =~ ^[0-9]+$ ]] || { fault "not a row of the table: |$program|$unit|$files|"; continue; }
  [[ " ${programs[*]} " == *" $program "* ]] || programs+=("$program")
  [[ -x "$bin/$program" ]] || { fault "no program $program"; continue; }
  if [[ "$files" == *"standard input"* ]]; then has_row["$program 5"]=1; fi
  if [[ "$files" == *"standard output"* ]]; then has_row["$program 6"]=1; fi
  # Names in backticks; "`a1.ser` ... `a24.ser`" stands for the whole range.
  names="$(grep -o -E '`[A-Za-z0-9_.]+\.[A-Za-z]+`( \.\.\. `[A-Za-z0-9_.]+\.[A-Za-z]+`)?' <<<"$files" | tr -d '`' || true)"
  while IFS= read -r entry; do
    [[ -n "$entry" ]] || continue
    if [[ "$entry" =~ ^([a-z_]+)([0-9]+)(\.[a-z]+)\ \.\.\.\ ([a-z_]+)([0-9]+)(\.[a-z]+)$ ]]; then
      for ((k = BASH_REMATCH[2]; k <= BASH_REMATCH[5]; k++)); do
        name="${BASH_REMATCH[1]}$k${BASH_REMATCH[3]}"
        units_of["$program $name"]+="$unit "
        optional["$program $name"]=1
      done
    else
      units_of["$program $entry"]+="$unit "
    fi
  done <<<"$names"
done <"$work/rows"

# check PROGRAM: every row of the program, and every file of its folder that no row names.
check() {
  local program="$1" input key file path units
  input="$(input_of "$program")"
  scratch="$work/$program"
  mkdir -p -- "$scratch"
  # Standard input and standard output.
  run "$program" /dev/null /dev/null
  if [[ -n "${has_row["$program 5"]:-}" ]]; then
    want="An endfile record was detected in a READ statement (unit= 5)."
    [[ $rc -eq 12 && "$first" == "$want" ]] || fault "$program with no answers: exit $rc, '$first', not '$want'"
  elif [[ $rc -ne 0 ]]; then
    fault "$program reads standard input (exit $rc, '$first'), but the table has no row for unit 5"
  fi
  run "$program" "$input" /dev/full
  if [[ -n "${has_row["$program 6"]:-}" ]]; then
    [[ $rc -eq 12 && "$first" == "An I/O error was detected (system call=write, errno=28, "*"unit= 6)." ]] ||
      fault "$program onto a full device: exit $rc, '$first', not a refused write on unit 6"
  elif [[ $rc -ne 0 ]]; then
    fault "$program writes standard output (exit $rc, '$first'), but the table has no row for unit 6"
  fi

  # The files the table names.
  declare -A range_needed=()
  for key in "${!units_of[@]}"; do
    [[ "$key" == "$program "* ]] || continue
    file="${key#"$program "}"
    read -r -a units <<<"${units_of[$key]}"
    [[ -e "$road/$(folder_of "$program")/$file" ]] || { fault "$program: no $file in its folder"; continue; }
    run "$program" "$input" /dev/null remove "$file"
    if [[ $rc -eq 0 && -n "${optional[$key]:-}" ]]; then
      continue
    fi
    [[ -z "${optional[$key]:-}" ]] || range_needed["${file//[0-9]/}"]=1
    if [[ $rc -ne 8 || "$first" != "$(missing_message "${units[0]}")" ]]; then
      fault "$program without $file: exit $rc, '$first', not the missing file on unit ${units[0]}"
      continue
    fi
    if ((${#units[@]} > 1)); then
      # Opened again on the second unit: letters where the numbers stand are met there.
      run "$program" "$input" /dev/null letters "$file"
      [[ "$first" == *"(unit=$(printf '%2d' "${units[1]}"))." ]] ||
        fault "$program with letters in $file: exit $rc, '$first', not a failure on unit ${units[1]}"
    fi
  done
  for key in "${!optional[@]}"; do
    [[ "$key" == "$program "* ]] || continue
    file="${key#"$program "}"
    [[ -n "${range_needed["${file//[0-9]/}"]:-}" ]] || fault "$program: no file of the range of $file is needed"
    range_needed["${file//[0-9]/}"]=1  # said once per range
  done
  unset range_needed

  # Every other file of the folder is one the program does without.
  for path in "$road/$(folder_of "$program")"/*; do
    [[ -f "$path" ]] || continue
    file="${path##*/}"
    [[ -z "${units_of["$program $file"]:-}" ]] || continue
    run "$program" "$input" /dev/null remove "$file"
    [[ $rc -eq 0 ]] || fault "$program needs $file (exit $rc, '$first'), but the table does not name it"
  done
}

# The programs are checked side by side, four at a time; each writes its faults to a file.
for program in "${programs[@]}"; do
  while (($(jobs -r -p | wc -l) >= 4)); do wait -n || true; done
  check "$program" >"$work/$program.faults" 2>&1 &
done
wait
for program in "${programs[@]}"; do
  if [[ -s "$work/$program.faults" ]]; then
    cat -- "$work/$program.faults"
    failed=1
  fi
done
exit "$failed"
