#!/usr/bin/env bash
# Nodes and time to a fixed depth on WAC 1-10, the initial position and Kiwipete (the tree-size
# comparison with other programs in docs/benchmarks.md).
#   tools/bench/tree_size.sh [build-dir] [depth] [hash]     (defaults: build, 12, start-up hash size)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
depth=${2:-12}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target velkcore >/dev/null
libs=()
tb=$(sed -n 's/^GAVIOTA_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$tb" ] && [ "${tb%NOTFOUND}" = "$tb" ]; then libs+=("$tb"); fi
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -fno-exceptions -Isrc tools/bench/tree_size.cpp \
  "$build/libvelkcore.a" "${libs[@]}" -o "$build/tree_size"
"$build/tree_size" "$depth" ${3:-}
