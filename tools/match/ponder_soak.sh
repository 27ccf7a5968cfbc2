#!/usr/bin/env bash
# Pondering soak: many fast games with pondering on, under Debian's xboard (headless, against
# phalanx and against Velk itself) and under the strict scripted client of tests/tools (whose
# "force" style sends the engine-engine sequence easy, ping, force, usermove, level, otim, time,
# post, hard, go before every move). Fails on an illegal move, on an "Impossible move" in xboard's
# debug files (a thinking line that does not fit xboard's board) or on a violation the strict
# client reports.
#   tools/match/ponder_soak.sh [VELK] [GAMES_PER_MATCH] [MATCHES] [TC] [INC] [OUTDIR]
#   defaults: build/velk 50 6 0:03 0.05 (six matches of 50 games at once: 300 games)
#   STRICT_GAMES (default 300) games through the strict client, 6 at a time (0: none);
#   STRICT_EXPECT (default ping-in-search): its checks known to fail, reported but not counted.
# Needs xboard, xvfb and phalanx (tools/install-deps.sh). Every run is bounded by a timeout.
set -u
VELK=$(realpath "${1:-build/velk}")
GAMES=${2:-50}
MATCHES=${3:-6}
TC=${4:-0:03}
INC=${5:-0.05}
OUT=${6:-$(mktemp -d "${TMPDIR:-/tmp}/velk-ponder-soak-XXXXXX")}
STRICT_GAMES=${STRICT_GAMES:-300}
STRICT_EXPECT=${STRICT_EXPECT:-ping-in-search}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
[ -x "$VELK" ] || { echo "no engine at $VELK (run: make release)" >&2; exit 1; }
[ "$MATCHES" -le 6 ] || { echo "at most 6 matches at once" >&2; exit 1; }
mkdir -p "$OUT"
export PATH=$PATH:/usr/games

# xboard: one match per directory (each engine writes its log and autosave files there).
for i in $(seq "$MATCHES"); do
  dir="$OUT/xboard$i"
  mkdir -p "$dir"
  if [ $((i % 2)) -eq 1 ]; then second="phalanx -l-"; else second="$VELK"; fi
  (cd "$dir" && XB_LIMIT=$((GAMES * 40 + 120)) bash "$HERE/xb_match.sh" "$VELK" "$second" \
    "$GAMES" "$TC" "$INC" m -ponderNextMove true >result.txt 2>&1; echo $? >status) &
done
wait

games=0; illegal=0; impossible=0; failed=0
for i in $(seq "$MATCHES"); do
  dir="$OUT/xboard$i"
  n=$(grep -c '^\[Result ' "$dir/m.pgn" 2>/dev/null); games=$((games + ${n:-0}))
  # An engine's "Illegal move" answer, or xboard refusing a move ("Illegal move" in its messages,
  # "illegal move" in a game's termination).
  a=$(grep -ci 'illegal move' "$dir/m.debug" 2>/dev/null); illegal=$((illegal + ${a:-0}))
  b=$(grep -ci 'illegal move' "$dir/m.pgn" 2>/dev/null); illegal=$((illegal + ${b:-0}))
  c=$(grep -c 'Impossible move' "$dir/m.debug" 2>/dev/null); impossible=$((impossible + ${c:-0}))
  [ "$(cat "$dir/status")" = 0 ] || failed=$((failed + 1))
  printf 'xboard match %d: %s (xboard status %s)\n' "$i" "$(tr -d '\n' <"$dir/result.txt")" \
    "$(cat "$dir/status")"
done
printf 'xboard: %d games, %d illegal-move lines, %d "Impossible move" lines, %d matches failed\n' \
  "$games" "$illegal" "$impossible" "$failed"
printf 'game ends: '
cat "$OUT"/xboard*/m.pgn 2>/dev/null | grep -oE '\{[^}]*\} *(1-0|0-1|1/2-1/2)' |
  sed -E 's/ *(1-0|0-1|1\/2-1\/2)$//; s/^\{(White|Black) /{/' | sort | uniq -c | sort -rn |
  awk '{ c = $1; $1 = ""; printf "%s%d%s", sep, c, $0; sep = ", " } END { print "" }'

status=0
[ "$illegal" -eq 0 ] && [ "$impossible" -eq 0 ] && [ "$failed" -eq 0 ] || status=1

if [ "$STRICT_GAMES" -gt 0 ]; then
  timeout $((STRICT_GAMES * 20 + 300)) python3 "$ROOT/tests/tools/strict_client.py" xboard \
    --engine "$VELK" --games "$STRICT_GAMES" --tc "${TC#0:}+$INC" --ponder --style mixed \
    --jobs 6 --expect-fail="$STRICT_EXPECT" --log "$OUT/strict" >"$OUT/strict.txt" 2>&1
  strict=$?
  grep -E '^strict client:|^  [a-z-]+ +[0-9]|^  [a-z-]+ +held|^OK|^FAIL' "$OUT/strict.txt"
  printf 'strict client: exit status %d\n' "$strict"
  [ "$strict" -eq 0 ] || status=1
fi
echo "games, debug files and transcripts: $OUT"
exit $status
