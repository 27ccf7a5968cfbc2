#!/usr/bin/env bash
# Builds a tool of this folder against the engine's library: build_tool.sh BUILD_DIR NAME
# compiles tools/bench/NAME.cpp into BUILD_DIR/NAME (run from the repository's top).
set -eu
build=$1 name=$2
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target velkcore >/dev/null
libs=()
tb=$(sed -n 's/^GAVIOTA_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -n "$tb" ] && [ "${tb%NOTFOUND}" = "$tb" ]; then libs+=("$tb"); fi
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -fno-exceptions -Isrc "tools/bench/$name.cpp" \
  "$build/libvelkcore.a" "${libs[@]}" -o "$build/$name"
