#!/usr/bin/env bash
# Runs every position of the perft suite (tests/data) at every depth it lists through the engine's
# "epd" and "perft" commands and compares the counts (about a minute on one core).
# Usage: tools/bench/perft_suite.sh [path/to/velk] [max depth]   (default: build/velk, all depths)
set -eu
velk=$(realpath "${1:-build/velk}")
maxdepth=${2:-99}
suite=$(realpath "$(dirname "$0")/../../tests/data/perft.epd")
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/input"
expected="$work/expected"
echo force >"$input"
: >"$expected"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  fen=${line%%;*}
  rest=${line#*;}
  IFS=';' read -ra fields <<<"$rest"
  for f in "${fields[@]}"; do
    set -- $f
    depth=${1#D}
    [ "$depth" -le "$maxdepth" ] || continue
    printf 'epd %s\nperft %s\n' "$fen" "$depth" >>"$input"
    printf '%s|%s|%s\n' "$fen" "$depth" "$2" >>"$expected"
  done
done <"$suite"
echo quit >>"$input" # the last count is waited for: at the end of its input the engine stops
cd "$work"
"$velk" <"$input" 2>&1 | grep -o 'Perft([0-9]*): [0-9]*' | sed 's/Perft(\([0-9]*\)): \([0-9]*\)/\2/' >"$work/got"
paste -d'|' "$expected" "$work/got" | awk -F'|' '
  { if ($3 != $4) { printf "FAIL %s depth %s: expected %s, got %s\n", $1, $2, $3, $4; bad++ } n++ }
  END { printf "%d perft counts checked, %d wrong\n", n, bad; exit bad > 0 }'
