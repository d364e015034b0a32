#!/usr/bin/env bash
# The README's table of the columns of the series files holds what the programs write and read. The
# demo's road runs on the example data (Pluvix, Calorix and the SPI run with their copy batch files,
# Mensix in the three selection folders, Aridex) in a tree laid from the template, and every row
# "| file | line | columns | written as |" is held against each file it names, in every folder
# where the road left that file filled:
#
# - the format, "(I4,I2,10000F7.2)", and the columns, "1-4 year, 5-6 month, then per location
#   (7-13, 14-20, ...) the index", give the same fields in the same order and widths, and the words
#   of each column fit the kind of its field (a year, a month, a number, a flag or a length for I;
#   an index, a value, a yield, P, PI or TI for F);
# - each line the row names is exactly these fields: its length, a whole number in each I field, a
#   number with the format's decimals in each F field, blanks where the columns say "blank", the
#   text quoted in backticks, a tab where they name one, a month from 1 to 12, a year of 4 digits;
# - a field given per location or per run length comes once for each of the demo's locations or
#   run lengths;
# - every file the table names is filled by the road, and each example line below the table (a
#   line "NAME (...):", then the line, "→" for a tab) is a line of that file; every file of the
#   table has an example.
# Rows without a format (files read free, head lines passed over) name no columns.
#
#   series_table_test.sh BIN_DIR
set -euo pipefail

bin="$(readlink -m -- "$1")"
. "$(dirname -- "$(readlink -f -- "$0")")/check_lib.sh"
readme="$source_tree/README.md"
example="$source_tree/install/example"
answers="$example/answers"
road="$work/road"

# The tree: the template and the three programs that cyclix.bat starts, as make-installation lays
# them (make-installation itself is checked by its own test).
cp -r -- "$source_tree/install/template" "$road"
find "$road" -name .gitkeep -delete
cp -- "$bin/feedix" "$road/kobrast/sub/feedix.exe"
cp -- "$bin/quantor" "$road/kobrast/sub/Quantor.exe"
cp -- "$bin/partix" "$road/kobrast/sub/partix.exe"
for f in rostan/precmonthly.ser kobrast/precmonthly.ser durvan/tempmonthly.ser kobramund/risk.par \
  kobramund/yieldpercent.ser kobramund/yield.ser kobramund/drought.ser kobramund/regsample.ser; do
  cp -- "$example/${f#*/}" "$road/$f"
done

# step FOLDER INPUT PROGRAM [ARGS...]: one step of the road, which must end normally.
step() {
  local folder="$1" input="$2" program="$3"
  shift 3
  if ! (cd -- "$road/$folder" && "$bin/$program" "$@" <"$input") >"$work/step.log" 2>&1; then
    echo "the road stopped: $program $* in $folder"
    tail -n 20 -- "$work/step.log"
    exit 1
  fi
}
step rostan "$answers/pluvix.txt" pluvix
step rostan /dev/null batrun copycalcselect.bat
step durvan "$answers/calorix.txt" calorix
step durvan /dev/null batrun copycalcselect.bat
step kobrast "$answers/vorseld.txt" vorseld
step kobrast /dev/null batrun cyclix.bat
step kobrast /dev/null batrun copycalcselect.bat
for d in kobramund rostamir durmiken; do cp -- "$road/kobrast/spi.par" "$road/$d/spi.par"; done
step rostamir "$answers/mensix-rostamir.txt" mensix
step durmiken "$answers/mensix-durmiken.txt" mensix
step kobramund "$answers/mensix-kobramund.txt" mensix
step kobramund "$answers/aridex.txt" aridex
locations="$(sed -n 1p "$road/kobrast/spi.par" | awk '{ print $1 }')"
lengths="$(sed -n 2p "$road/kobrast/spi.par" | awk '{ print $3 }')"

# The files the road filled (a reset file holds one empty line), then the README: one awk reads both
# and checks every row against the files.
find "$road" -type f -size +2c | sort >"$work/filled"
awk -v road="$road/" -v locations="$locations" -v lengths="$lengths" '
function fault(text) { print text; failed = 1 }
function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
function width(i) { return it_b[i] - it_a[i] + 1 }
function padded(text, w) { while (length(text) < w) text = text " "; return text }

# The files of the road named `name`: count, and the paths in file[name, 1 ...].
function filled(name) { return (name in count) ? count[name] : 0 }

# Whether the words of a column fit the kind of its field.
function words_fit(desc, kind) {
  if (kind == "I") return desc ~ /year|month|number|flag|length/
  if (kind == "F") return desc ~ /index|value|yield|(^| )(P|PI|TI)( |$)/
  return 1
}

# Reads the columns and the format of a row into the items it_*: 0 when they do not agree.
function read_row(columns, format,    text, group, g, r1, r2, n, part, p, s, range, r, per, quoted,
                  at, start, f, nf, fe, j, kind, count_, wd, w, dec, k, taken, i, ok) {
  ok = 1
  text = columns
  # The field given per location or per run length: "(7-13, 14-20, ...)".
  rep_start = 0
  if (match(text, /\([0-9]+-[0-9]+, [0-9]+-[0-9]+, \.\.\.\)/)) {
    group = substr(text, RSTART + 1, RLENGTH - 2)
    text = substr(text, 1, RSTART - 1) "@" substr(text, RSTART + RLENGTH)
    split(group, g, /, /)
    split(g[1], r1, "-")
    split(g[2], r2, "-")
    rep_start = r1[1] + 0
    rep_w = r1[2] - r1[1] + 1
    if (r2[1] != r1[2] + 1 || r2[2] - r2[1] + 1 != rep_w) { fault(row ": the fields of " group " are not alike"); ok = 0 }
  }
  gsub(/ \([^)]*\)/, "", text)  # remarks
  n = split(text, part, /, /)
  items = 0
  for (p = 1; p <= n; p++) {
    s = part[p]
    items++
    it_rep[items] = 0
    it_lit[items] = ""
    it_kind[items] = ""
    if (match(s, /^[0-9]+(-[0-9]+)? /)) {
      range = substr(s, 1, RLENGTH - 1)
      it_desc[items] = substr(s, RLENGTH + 1)
      if (index(range, "-")) { split(range, r, "-"); it_a[items] = r[1] + 0; it_b[items] = r[2] + 0 }
      else { it_a[items] = range + 0; it_b[items] = range + 0 }
    } else if (index(s, "@")) {
      it_rep[items] = 1
      per = substr(s, 1, index(s, "@") - 1)
      it_desc[items] = trim(substr(s, index(s, "@") + 1))
      if (per ~ /per run length/) rep_n = lengths
      else if (per ~ /per location/) rep_n = locations
      else { fault(row ": a field given per what: " s); ok = 0 }
    } else {
      fault(row ": not a column: " s)
      items--
      ok = 0
      continue
    }
    if (match(it_desc[items], /`[^`]+`/)) {
      quoted = substr(it_desc[items], RSTART + 1, RLENGTH - 2)
      if (quoted !~ /^[A-Za-z0-9_]+\.(ser|txt|par|spi|pi|ti)$/) it_lit[items] = quoted  # not a file name
    }
  }
  # The columns follow each other from column 1.
  at = 1
  for (i = 1; i <= items; i++) {
    start = it_rep[i] ? rep_start : it_a[i]
    if (start != at) { fault(row ": column " start " follows column " at - 1); ok = 0 }
    if (it_rep[i] && i < items) { fault(row ": a field given per location or run length is not the last"); ok = 0 }
    if (!it_rep[i]) at = it_b[i] + 1
  }
  # The fields of the format against the columns, in order.
  f = format
  gsub(/^\(|\)$/, "", f)
  nf = split(f, fe, ",")
  i = 1
  for (j = 1; j <= nf; j++) {
    if (fe[j] !~ /^[0-9]*[AIFX][0-9]*(\.[0-9]+)?$/) { fault(row ": not a field: " fe[j]); ok = 0; continue }
    match(fe[j], /[AIFX]/)
    count_ = RSTART > 1 ? substr(fe[j], 1, RSTART - 1) + 0 : 1
    kind = substr(fe[j], RSTART, 1)
    split(substr(fe[j], RSTART + 1), wd, ".")
    w = wd[1] + 0
    dec = wd[2] + 0
    if (kind == "X") { w = count_; count_ = 1 }
    if (kind == "A") {
      for (k = 0; k < count_; k++) {
        if (i > items || it_rep[i]) { fault(row ": no column for the field " fe[j]); ok = 0; break }
        it_kind[i++] = "A"
      }
      continue
    }
    if (count_ > 1 && i <= items && it_rep[i]) {  # one field per location or run length
      if (rep_w != w) { fault(row ": fields of " rep_w " columns, but " fe[j]); ok = 0 }
      it_kind[i] = kind; it_dec[i] = dec; i++
      continue
    }
    taken = 0
    while (taken < count_ && i <= items && !it_rep[i] && width(i) == w) {
      it_kind[i] = kind; it_dec[i] = dec; i++; taken++
    }
    if (taken == 0) { fault(row ": no column of width " w " for the field " fe[j]); ok = 0 }
  }
  if (i <= items) { fault(row ": columns beyond the fields of " format); ok = 0 }
  for (i = 1; i <= items; i++) {
    if (it_kind[i] != "" && !words_fit(it_desc[i], it_kind[i])) {
      fault(row ": \"" it_desc[i] "\" is not what an " it_kind[i] " field holds")
      ok = 0
    }
  }
  expected = it_rep[items] ? rep_start - 1 + rep_n * rep_w : it_b[items]
  return ok
}

# The k-th field (from 0) of item i of a line.
function field(line, i, k) {
  if (it_rep[i]) return substr(line, rep_start + k * rep_w, rep_w)
  return substr(line, it_a[i], width(i))
}

function field_fits(f, i,    kind) {
  kind = it_kind[i]
  if (kind == "X") return it_desc[i] !~ /blank/ || f ~ /^ *$/
  if (kind == "A") {
    if (it_lit[i] != "") return f == padded(it_lit[i], length(f))
    if (it_desc[i] ~ /(^| )tab( |$)/) return f == "\t"
    if (it_desc[i] ~ /^(a )?blank$/) return f ~ /^ *$/
    return 1
  }
  if (kind == "I") {
    if (f !~ /^ *-?[0-9]+$/) return 0
    if (it_desc[i] ~ /month/ && (f + 0 < 1 || f + 0 > 12)) return 0
    if (it_desc[i] ~ /year/ && f !~ /^[0-9][0-9][0-9][0-9]$/) return 0
    return 1
  }
  # F: a number with exactly the decimals of the format.
  return f ~ /^ *-?[0-9]*\.[0-9]+$/ && length(f) - index(f, ".") == it_dec[i]
}

# The lines of one file that the row names (from line `first`, and on when `on`).
function check_file(path, first, on,    name, line, n, shown, bad, i, k, reps) {
  name = substr(path, length(road) + 1)
  n = 0
  shown = 0
  while ((getline line < path) > 0) {
    n++
    if (n < first || (n > first && !on)) continue
    sub(/\r$/, "", line)
    bad = ""
    if (length(line) != expected) bad = "length " length(line) ", not " expected
    for (i = 1; i <= items && bad == ""; i++) {
      reps = it_rep[i] ? rep_n : 1
      for (k = 0; k < reps; k++) {
        if (!field_fits(field(line, i, k), i)) {
          bad = "\"" field(line, i, k) "\" for " it_desc[i]
          break
        }
      }
    }
    if (bad != "" && shown++ < 3) fault(row ": " name " line " n ": " bad)
  }
  close(path)
  if (n < first) fault(row ": " name " has no line " first)
}

# Whether a file of the road named `name` holds the line `want`.
function holds(name, want,    j, line, found) {
  found = 0
  for (j = 1; j <= filled(name) && !found; j++) {
    while ((getline line < file[name, j]) > 0) {
      sub(/\r$/, "", line)
      if (line == want) { found = 1; break }
    }
    close(file[name, j])
  }
  return found
}

FNR == NR { base = $0; sub(/.*\//, "", base); file[base, ++count[base]] = $0; next }
/^\| file \| line \| columns \| written as \|$/ { table = 1; getline; next }
table == 1 && /^\|/ { rows[++nrows] = $0; next }
table == 1 { table = 2 }
table == 2 && /^```/ { if (block) table = 3; block = 1; next }
table == 2 && block { examples[++nexamples] = $0 }

END {
  if (nrows == 0) { print "README.md has no table headed | file | line | columns | written as |"; exit 1 }
  group = 0
  for (r = 1; r <= nrows; r++) {
    split(rows[r], cell, "|")
    files = trim(cell[2]); line = trim(cell[3]); columns = trim(cell[4]); format = trim(cell[5])
    gsub(/`/, "", format)
    if (files != "") {
      group++
      nnames = 0
      # Names in backticks; "`a1.ser` ... `a24.ser`" stands for the whole range.
      rest = files
      while (match(rest, /`[A-Za-z0-9_.]+`( \.\.\. `[A-Za-z0-9_.]+`)?/)) {
        entry = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH)
        gsub(/`/, "", entry)
        found = 0
        if (match(entry, / \.\.\. /)) {
          from = substr(entry, 1, RSTART - 1); to = substr(entry, RSTART + RLENGTH)
          stem = from; sub(/[0-9]+\..*$/, "", stem)
          ext = from; sub(/^[^.]*/, "", ext)
          a = substr(from, length(stem) + 1) + 0; b = substr(to, length(stem) + 1) + 0
          for (k = a; k <= b; k++) {
            names[++nnames] = stem k ext
            found += filled(stem k ext)
          }
        } else {
          names[++nnames] = entry
          found += filled(entry)
        }
        if (!found) fault("the road fills no " entry)
      }
      for (k = 1; k <= nnames; k++) group_of[names[k]] = group
    }
    row = names[1] " line " line
    if (!match(line, /^[0-9]+( on)?($|,)/)) { fault(row ": not a line of the table"); continue }
    first = line + 0
    on = line ~ /^[0-9]+ on/
    has_columns = columns ~ /(^|, )[0-9]+(-[0-9]+)? /
    if (format == "") {
      if (has_columns) fault(row ": columns without a format")
      continue
    }
    if (!has_columns) {
      if (format != "(A)") fault(row ": the format " format " without columns")
      continue
    }
    if (!read_row(columns, format)) continue
    for (k = 1; k <= nnames; k++) {
      for (j = 1; j <= filled(names[k]); j++) check_file(file[names[k], j], first, on)
    }
  }

  # The example lines: "NAME (...):", then a line of that file.
  if (nexamples == 0) fault("README.md has no example lines below the table")
  for (e = 1; e <= nexamples; e += 2) {
    head = examples[e]
    if (head !~ /^[A-Za-z0-9_.]+ .*:$/) { fault("not the head of an example: " head); continue }
    name = head; sub(/ .*/, "", name)
    if (!(name in group_of)) { fault("the example of " name ", a file the table does not name"); continue }
    has_example[group_of[name]] = 1
    want = examples[e + 1]
    gsub(/→/, "\t", want)
    if (!holds(name, want)) fault("no line of the road'"'"'s " name " is \"" want "\"")
  }
  for (g = 1; g <= group; g++) if (!(g in has_example)) fault("group " g " of the table has no example line")
  exit failed
}' "$work/filled" "$readme" || failed=1
exit "$failed"
