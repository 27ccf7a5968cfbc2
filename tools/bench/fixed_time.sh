#!/usr/bin/env bash
# Checks that "level fixed/N" moves take about N seconds: lets the engine play MOVES moves from the
# initial position (no book, no pondering) and prints the average wall time per move.
#   tools/bench/fixed_time.sh [VELK_BINARY] [MOVES] [SECONDS]    defaults: build/velk 6 1
set -u
VELK=$(realpath "${1:-build/velk}")
MOVES=${2:-6}
SECS=${3:-1}
DIR=$(mktemp -d "${TMPDIR:-/tmp}/velk-fixed-XXXXXX")
input="easy
level fixed/$SECS
epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
"
for _ in $(seq "$MOVES"); do input+="go
"; done
input+="quit
" # the last move is waited for: at the end of its input the engine stops searching
start=$(date +%s.%N)
played=$(cd "$DIR" && printf '%s' "$input" | "$VELK" | grep -c $'\e\[7m')
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n="$played" -v t="$SECS" \
  'BEGIN { printf "fixed/%d: %d moves, %.2f s per move (start-up included)\n", t, n, (e - s) / (n ? n : 1) }'
rm -rf "$DIR"
