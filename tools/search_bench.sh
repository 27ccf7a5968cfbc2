#!/usr/bin/env bash
# Fixed-depth search benchmark over 30 positions: prints nodes per position, total nodes and nps.
# The total node count is reproducible for a given commit; nps depends on the machine.
#
#   tools/search_bench.sh [build-dir] [depth] [hash]     (defaults: build, 10, start-up hash size)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
depth=${2:-10}
hash=${3:-}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target velkcore >/dev/null

libs=()
tb=$(sed -n 's/^GAVIOTA_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$tb" ] && [ "${tb%NOTFOUND}" = "$tb" ]; then libs+=("$tb"); fi

g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -fno-exceptions -Isrc tools/search_bench.cpp \
  "$build/libvelkcore.a" "${libs[@]}" -o "$build/search_bench"
"$build/search_bench" "$depth" $hash
