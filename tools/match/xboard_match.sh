#!/usr/bin/env bash
# A longer headless match of Velk against phalanx under xboard (Debian packages xboard, xvfb,
# phalanx). Prints xboard's final score line and how each game ended.
#   tools/match/xboard_match.sh [VELK_BINARY] [GAMES] [TC] [INC]    defaults: build/velk 10 1 1
set -u
VELK=$(realpath "${1:-build/velk}")
GAMES=${2:-10}
TC=${3:-1}
INC=${4:-1}
OUT=$(mktemp -d "${TMPDIR:-/tmp}/velk-match-XXXXXX")
export PATH=$PATH:/usr/games
cd "$OUT" || exit 1
env -u DISPLAY timeout $((GAMES * 600 + 60)) xvfb-run -a xboard -noGUI \
  -fcp "$VELK" -scp "phalanx -l-" -firstComputerString "" -secondComputerString "" \
  -matchGames "$GAMES" -tc "$TC" -inc "$INC" -ponderNextMove true \
  -autoCallFlag true -matchPause 500 \
  -saveGameFile match.pgn -debug -nameOfDebugFile match.debug \
  -popupExitMessage false -saveSettingsOnExit false -soundProgram true > match.out 2>&1
rc=$?
grep -E '^xboard: Match' match.out
grep -oE '\{[^}]*\} *(1-0|0-1|1/2-1/2)' match.pgn | sort | uniq -c
echo "games, engine log and xboard debug output: $OUT (xboard exit status $rc)"
exit $rc
