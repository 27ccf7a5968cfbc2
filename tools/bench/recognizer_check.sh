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
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target velkcore >/dev/null
libs=()
tb=$(sed -n 's/^GAVIOTA_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$tb" ] && [ "${tb%NOTFOUND}" = "$tb" ]; then libs+=("$tb"); fi
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -fno-exceptions -Isrc tools/bench/recognizer_sample.cpp \
  "$build/libvelkcore.a" "${libs[@]}" -o "$build/recognizer_sample"
"$build/recognizer_sample" "$count" "$seed" "$tables" |
  python3 tools/bench/recognizer_verdicts.py tests/data/recognizer_verdicts.txt --depth "$depth"
