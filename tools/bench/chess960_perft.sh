#!/usr/bin/env bash
# The Chess960 perft set (tests/data/chess960_perft.epd) at one depth, default 6, through the
# engine's "new960", "epd" and "perft" commands, in parallel slices; compares every count and
# prints the leaves per second of the whole run. Depth 6 is 4.3e11 leaves: hours on one core.
# Usage: tools/bench/chess960_perft.sh [path/to/velk] [depth] [jobs] [positions]
#   (default: build/velk, 6, 4 jobs, all 800 positions; e.g. "build/velk 6 4 20" for a sample)
set -eu
velk=$(realpath "${1:-build/velk}")
depth=${2:-6}
jobs=${3:-4}
count=${4:-800}
suite=$(realpath "$(dirname "$0")/../../tests/data/chess960_perft.epd")
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -n "$count" "$suite" >"$work/lines"
for ((s = 0; s < jobs; s++)); do
  awk -v s="$s" -v n="$jobs" -v d="$depth" -v dir="$work" '
    NR % n == s {
      fen = $0; sub(/ *;.*/, "", fen)
      if (!match($0, ";D" d " [0-9]+")) next
      split(substr($0, RSTART, RLENGTH), f, " ")
      print "epd " fen > (dir "/in" s); print "perft " d > (dir "/in" s)
      print fen "|" f[2] > (dir "/want" s)
    }' "$work/lines"
  [ -f "$work/in$s" ] || continue
  # new960 first: the set-ups read their castling fields by the Chess960 rules.
  { echo "new960 518"; echo force; cat "$work/in$s"; echo quit; } >"$work/input$s"
done
start=$(date +%s.%N)
for ((s = 0; s < jobs; s++)); do
  [ -f "$work/input$s" ] || continue
  (cd "$work" && mkdir -p "run$s" && cd "run$s" && "$velk" <"../input$s" 2>&1 |
     grep -o 'Perft([0-9]*): [0-9]*' | sed 's/.*: //' >"../got$s") &
done
wait
end=$(date +%s.%N)
for ((s = 0; s < jobs; s++)); do
  [ -f "$work/want$s" ] && paste -d'|' "$work/want$s" "$work/got$s"
done | awk -F'|' -v d="$depth" -v t0="$start" -v t1="$end" '
  { if ($2 != $3) { printf "FAIL %s depth %s: expected %s, got %s\n", $1, d, $2, $3; bad++ }
    n++; leaves += $2 }
  END { t = t1 - t0; printf "%d Chess960 positions at depth %d, %d wrong; %.0f leaves in %.1f s (%.3g per second)\n",
               n, d, bad, leaves, t, leaves / t; exit bad > 0 }'
