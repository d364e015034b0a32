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
# - and the other way round: without all the other files of its folder at once, or with standard
#   input at its end or standard output full where the table names no such row, the program still
#   ends normally.
#
#   unit_table_test.sh BIN_DIR [--road DEMO_OUT] [--part K/N]
#
# --road takes the road of a demo already run into DEMO_OUT (it is copied, never changed) instead of
# running the demo; --part checks only the K-th of every N programs of the table, so that the parts
# run side by side as tests of their own.
set -euo pipefail

bin="$(readlink -m -- "$1")"
shift
demo=""
part=1
parts=1
while (($# > 0)); do
  case "$1" in
    --road) demo="$(readlink -m -- "$2")"; shift 2 ;;
    --part)
      [[ "$2" =~ ^([0-9]+)/([0-9]+)$ ]] || { echo "--part K/N, not $2"; exit 2; }
      part="${BASH_REMATCH[1]}" parts="${BASH_REMATCH[2]}"
      shift 2
      ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
readme="$source_tree/README.md"
answers="$source_tree/install/example/answers"

demo_installation "$bin" "$demo"
if [[ -n "$demo" ]]; then
  cp -a -- "$installation" "$work/road"
  road="$work/road"
else
  road="$installation"
fi

# Where each program runs, and how: its folder, its standard input, and what the folder needs
# beyond the road's end. Calorix and Pluvix take their settings from "spi.par" (answer "y"), so that
# every file they can open is opened; Feedix feeds the last location again, Partix gathers it again.
cp -- "$road/kobrast/spi.par" "$road/rostan/spi.par"
cp -- "$road/kobrast/spi.par" "$road/durvan/spi.par"
cp -- "$road/kobrast/work/work.ser" "$road/kobrast/work.ser"
rm -rf -- "$road/kobrast/sub" "$road/kobrast/work"  # the programs under test are those of BIN_DIR
printf 'y\n' >"$work/yes.txt"
# A run starts a process or two, and starting one is slow on some machines: what the script itself
# works out is done by the shell, without command substitutions.
declare -A folder_of=([pluvix]=rostan [calorix]=durvan [vorseld]=kobrast [feedix]=kobrast [partix]=kobrast)
declare -A input_of=([pluvix]="$work/yes.txt" [calorix]="$work/yes.txt" [vorseld]="$answers/vorseld.txt"
  [aridex]="$answers/aridex.txt" [agrolos]="$answers/agrolos.txt" [mensix]="$answers/mensix-kobramund.txt")

# run PROGRAM STDIN STDOUT [remove FILE... | letters FILE]: the program in a fresh copy of its
# folder (under $scratch, kept until the end), optionally without the FILEs or with letters in place
# of the digits of FILE; sets rc and first (the first line of standard error).
run() {
  local program="$1" input="$2" output="$3" change="${4:-}"
  local folder="${folder_of[$program]:-kobramund}"
  shift $(($# < 4 ? $# : 4))
  runs=$((runs + 1))
  local dir="$scratch/$runs"
  cp -a -- "$road/$folder" "$dir"
  # Feedix feeds the last location again.
  [[ "$program" != feedix ]] || printf ' 11\r\n' >"$dir/spi2.par"
  case "$change" in
    remove) rm -f -- "${@/#/$dir/}" ;;
    letters) awk '{ gsub(/[0-9]/, "x"); printf "%s\r\n", $0 }' "$road/$folder/$1" >"$dir/$1" ;;
  esac
  rc=0
  (cd "$dir" && exec "$bin/$program" <"$input" >"$output" 2>"$scratch/err") || rc=$?
  first=""
  IFS= read -r first <"$scratch/err" || true
  first="${first%$'\r'}"
}

# The table: the lines after its head row, up to the first line that is not a row.
rows=()
on=0
while IFS= read -r line; do
  if ((on == 0)); then
    [[ "$line" != "| program | unit | file |" ]] || on=1
  elif ((on == 1)); then
    on=2  # the row under the head
  elif [[ "$line" == "|"* ]]; then
    rows+=("$line")
  else
    break
  fi
done <"$readme"
((${#rows[@]} > 0)) || { echo "README.md has no table headed | program | unit | file |"; exit 1; }

declare -A units_of       # "program file" -> the units it is named on, in table order
declare -A optional       # "program file" -> 1 for a file of a range
declare -A has_row        # "program 5", "program 6", "program file" -> 1
programs=()
name='`([A-Za-z0-9_.]+\.[A-Za-z]+)`'
for row in "${rows[@]}"; do
  IFS='|' read -r _ program unit files _ <<<"$row"
  program="${program//[ \`]/}"
  unit="${unit// /}"
  [[ -n "$program" && "$unit" =~ ^[0-9]+$ ]] || { fault "not a row of the table: |$program|$unit|$files|"; continue; }
  [[ " ${programs[*]} " == *" $program "* ]] || programs+=("$program")
  [[ -x "$bin/$program" ]] || { fault "no program $program"; continue; }
  if [[ "$files" == *"standard input"* ]]; then has_row["$program 5"]=1; fi
  if [[ "$files" == *"standard output"* ]]; then has_row["$program 6"]=1; fi
  # Names in backticks; "`a1.ser` ... `a24.ser`" stands for the whole range.
  rest="$files"
  while [[ "$rest" =~ $name(\ \.\.\.\ $name)?(.*)$ ]]; do
    first_name="${BASH_REMATCH[1]}" last_name="${BASH_REMATCH[3]}" rest="${BASH_REMATCH[4]}"
    if [[ -n "$last_name" && "$first_name" =~ ^([a-z_]+)([0-9]+)(\.[a-z]+)$ ]]; then
      stem="${BASH_REMATCH[1]}" from="${BASH_REMATCH[2]}" suffix="${BASH_REMATCH[3]}"
      [[ "$last_name" =~ ^([a-z_]+)([0-9]+)(\.[a-z]+)$ ]] || { fault "not a range: $first_name ... $last_name"; continue; }
      for ((k = from; k <= BASH_REMATCH[2]; k++)); do
        units_of["$program $stem$k$suffix"]+="$unit "
        optional["$program $stem$k$suffix"]=1
      done
    else
      units_of["$program $first_name"]+="$unit "
      [[ -z "$last_name" ]] || units_of["$program $last_name"]+="$unit "
    fi
  done
done

# check PROGRAM: every row of the program, and every file of its folder that no row names.
check() {
  local program="$1" input="${input_of[$1]:-/dev/null}" folder="${folder_of[$1]:-kobramund}" key file path units want
  scratch="$work/$program"
  runs=0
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
    [[ -e "$road/$folder/$file" ]] || { fault "$program: no $file in its folder"; continue; }
    run "$program" "$input" /dev/null remove "$file"
    if [[ $rc -eq 0 && -n "${optional[$key]:-}" ]]; then
      continue
    fi
    [[ -z "${optional[$key]:-}" ]] || range_needed["${file//[0-9]/}"]=1
    printf -v want 'The value of the STATUS specifier in an OPEN statement does not match the file status (unit=%2d).' \
      "${units[0]}"
    if [[ $rc -ne 8 || "$first" != "$want" ]]; then
      fault "$program without $file: exit $rc, '$first', not the missing file on unit ${units[0]}"
      continue
    fi
    if ((${#units[@]} > 1)); then
      # Opened again on the second unit: letters where the numbers stand are met there.
      run "$program" "$input" /dev/null letters "$file"
      printf -v want '(unit=%2d).' "${units[1]}"
      [[ "$first" == *"$want" ]] || fault "$program with letters in $file: exit $rc, '$first', not a failure on unit ${units[1]}"
    fi
  done
  for key in "${!optional[@]}"; do
    [[ "$key" == "$program "* ]] || continue
    file="${key#"$program "}"
    [[ -n "${range_needed["${file//[0-9]/}"]:-}" ]] || fault "$program: no file of the range of $file is needed"
    range_needed["${file//[0-9]/}"]=1  # said once per range
  done
  unset range_needed

  # Every other file of the folder is one the program does without: all of them removed at once,
  # the run ends normally. Otherwise one at a time, to name those it needs.
  local others=()
  for path in "$road/$folder"/*; do
    [[ -f "$path" ]] || continue
    file="${path##*/}"
    [[ -n "${units_of["$program $file"]:-}" ]] || others+=("$file")
  done
  ((${#others[@]} > 0)) || return 0
  run "$program" "$input" /dev/null remove "${others[@]}"
  ((rc != 0)) || return 0
  for file in "${others[@]}"; do
    run "$program" "$input" /dev/null remove "$file"
    [[ $rc -eq 0 ]] || fault "$program needs $file (exit $rc, '$first'), but the table does not name it"
  done
}

# This part's programs are checked side by side, four at a time, each in a process of its own that
# writes its faults to a file and, as its last step, a file that says it came to its end. A check
# that ends otherwise (a command that failed, a signal, an exit on the way) fails the part, since
# whatever it had still to check went unchecked.
mine=()
for i in "${!programs[@]}"; do
  if ((i % parts == part - 1)); then mine+=("${programs[$i]}"); fi
done
declare -A pid_of=()
for program in "${mine[@]}"; do
  while (($(jobs -r -p | wc -l) >= 4)); do wait -n || true; done
  {
    check "$program"
    : >"$work/$program.ended"
  } >"$work/$program.faults" 2>&1 &
  pid_of[$program]=$!
done
for program in "${mine[@]}"; do
  # The shell keeps the exit status of the processes it started, also of those `wait -n` took.
  status=0
  wait "${pid_of[$program]}" || status=$?
  if [[ -s "$work/$program.faults" ]]; then
    cat -- "$work/$program.faults"
    failed=1
  fi
  if ((status > 128)); then
    fault "the check of $program was ended by signal $((status - 128))"
  elif ((status != 0)); then
    fault "the check of $program ended with exit code $status"
  elif [[ ! -e "$work/$program.ended" ]]; then
    fault "the check of $program stopped half-way with exit code 0"
  fi
done
exit "$failed"
