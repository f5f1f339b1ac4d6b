#!/usr/bin/env bash
# Runs several builds of a report program in alternation, pinned to one CPU, and prints per
# case the mean ticks per call of each and their spread, (max - min) / min. Alternating rounds
# in one run is what makes builds comparable on a machine whose figures drift between runs.
# It reports; it asserts nothing.
#
#   bench/side_by_side.sh [--cpu N] [--rounds N] [--title TEXT] LABEL=PROGRAM...
#
# Without --cpu it runs on the last processor this shell may use.
#
# For example, today's build beside an older one:
#   bench/side_by_side.sh --rounds 8 old=../old/build/searchbench new=build/searchbench
set -euo pipefail

# The last entry of the affinity list ("0-7,9" gives 9): one that taskset accepts, and far
# from processor 0, which tends to carry the system's own work.
cpu=$(taskset -cp $$ | sed 's/.*: //')
cpu=${cpu##*[,-]}
rounds=5
title=""
labels=()
programs=()

while [[ $# -gt 0 ]]; do
  case $1 in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --title) title=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *=*) labels+=("${1%%=*}"); programs+=("${1#*=}"); shift ;;
    *) echo "side_by_side.sh: '$1' is not LABEL=PROGRAM (try --help)" >&2; exit 2 ;;
  esac
done
[[ ${#programs[@]} -gt 0 ]] || { echo "side_by_side.sh: no LABEL=PROGRAM given" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "side_by_side.sh: --rounds needs a positive count" >&2; exit 2; }
for program in "${programs[@]}"; do
  [[ -x $program ]] || { echo "side_by_side.sh: $program is not an executable" >&2; exit 2; }
done

# The summary lines of one run of LABEL's PROGRAM as "case<TAB>ticks", the label without its
# average/avg word; a run that fails or prints no summary says so, naming the program.
summary() {
  local report lines
  report=$(taskset -c "$cpu" "$2" </dev/null) || { echo "side_by_side.sh: $1=$2 failed" >&2; return 1; }
  lines=$(tr -d '\r' <<<"$report" |
    awk -F'\t' 'seen && /res=/ { split($1, w, " "); label = w[3];
                                 for (i = 4; i in w; ++i) label = label " " w[i];
                                 print label "\t" w[1] }
                /^-+$/ { seen = 1 }')
  [[ -n $lines ]] || { echo "side_by_side.sh: $1=$2 printed no report" >&2; return 1; }
  printf '%s\n' "$lines"
}

# Every round first, so that a failed run prints no table of what came before it.
cases=""
rows=""
for ((round = 0; round < rounds; ++round)); do
  for i in "${!programs[@]}"; do
    lines=$(summary "${labels[$i]}" "${programs[$i]}") || exit 1
    if [[ -z $cases ]]; then
      cases=$(cut -f1 <<<"$lines")
    elif [[ $(cut -f1 <<<"$lines") != "$cases" ]]; then
      echo "side_by_side.sh: ${labels[$i]}=${programs[$i]} printed other cases than" \
        "${labels[0]}=${programs[0]}" >&2
      exit 1
    fi
    rows+=$(sed "s/^/$i\t/" <<<"$lines")$'\n'
  done
done
printf '%s' "$rows" | awk -F'\t' -v title="${title:+$title, }$rounds rounds on CPU $cpu" -v labels="${labels[*]}" '
  { if (!($2 in known)) { known[$2] = 1; order[++cases] = $2 }
    sum[$2, $1] += $3; count[$2, $1]++ }
  END {
    n = split(labels, label, " ")
    print "Ticks per call: " title
    line = sprintf("%-16s", "case")
    for (p = 1; p <= n; ++p) line = line sprintf(" %9s", label[p])
    print line "  spread"
    for (c = 1; c <= cases; ++c) {
      name = order[c]; line = sprintf("%-16s", name); low = ""; high = ""
      for (p = 1; p <= n; ++p) {
        mean = sum[name, p - 1] / count[name, p - 1]
        line = line sprintf(" %9.0f", mean)
        if (low == "" || mean < low) low = mean
        if (high == "" || mean > high) high = mean
      }
      spread = low > 0 ? sprintf("%6.1f%%", 100 * (high - low) / low) : "     -"
      print line "  " spread
    }
    print ""
  }'
