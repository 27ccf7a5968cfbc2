#!/usr/bin/env bash
# Checks the endgame recognizers against the game-theoretic results of random positions of every
# material they answer for: the Gaviota 3-men tables (Debian's gaviotatb) and, for more men, a
# deep stockfish search (Debian's stockfish). Rewrites the test fixture with the positions and
# their results and prints the agreement per material (docs/endgame-recognizers.md).
#   tools/bench/recognizer_check.sh [positions per material] [seed] [stockfish depth] [build-dir]
#   (defaults: 40, 1, 24, build)
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-40}
seed=${2:-1}
depth=${3:-24}
build=${4:-build}
tables=/usr/share/gaviotatb/gtb4
bash tools/bench/build_tool.sh "$build" recognizer_sample
"$build/recognizer_sample" "$count" "$seed" "$tables" |
  python3 tools/bench/recognizer_verdicts.py tests/data/recognizer_verdicts.txt --depth "$depth"
