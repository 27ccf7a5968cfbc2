#!/bin/bash
# Headless engine-vs-engine match with xboard 4.9 (Debian: xboard xvfb).
# usage: xb_match.sh "FIRST_CMD" "SECOND_CMD" GAMES TC INC OUTPREFIX [extra xboard args...]
#   TC is xboard -tc syntax (minutes or min:sec, e.g. 0:10), INC seconds (0 = sudden death)
# writes OUTPREFIX.pgn, OUTPREFIX.debug (all engine I/O), OUTPREFIX.out; exit code = xboard's.
#
# Copied unchanged (but for this note) from the workbench's shared notes on driving xboard, which
# were written for Velk; MIT licence, as the rest of the repository. -matchPause 500 avoids a 10 s
# wait between games for an engine without ping; -autoCallFlag true keeps a silent engine from
# hanging xboard. XB_LIMIT (seconds, default 900) bounds the whole run.
set -u
FIRST=$1; SECOND=$2; GAMES=$3; TC=$4; INC=$5; OUT=$6; shift 6
export PATH=$PATH:/usr/games
rm -f "$OUT.pgn" "$OUT.debug"
# ~ (games * 2 * TC + slack) seconds; adjust the outer timeout to your TC
LIMIT=${XB_LIMIT:-900}
env -u DISPLAY timeout "$LIMIT" xvfb-run -a xboard -noGUI \
  -fcp "$FIRST" -scp "$SECOND" \
  -firstComputerString "" -secondComputerString "" \
  -matchGames "$GAMES" -tc "$TC" -inc "$INC" \
  -autoCallFlag true -matchPause 500 \
  -saveGameFile "$OUT.pgn" -debug -nameOfDebugFile "$OUT.debug" \
  -popupExitMessage false -saveSettingsOnExit false -soundProgram true \
  "$@" > "$OUT.out" 2>&1
rc=$?
grep -E '^xboard: Match' "$OUT.out"
exit $rc
