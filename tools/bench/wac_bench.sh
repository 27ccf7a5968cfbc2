#!/usr/bin/env bash
# Tactical strength: runs an EPD suite ("Win At Chess" by default) at a fixed time per position
# through the built program and prints the number solved and the time taken.
# Usage: tools/bench/wac_bench.sh [path/to/velk] [suite.epd] [seconds per position]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
velk=$(realpath "${1:-build/velk}")
suite=$(realpath "${2:-$here/../../tests/data/wac.epd}")
secs=${3:-1}
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
[ -r "$suite" ] || { echo "cannot read $suite" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
start=$(date +%s.%N)
out=$(printf 'level fixed/%s\ntest %s\n' "$secs" "$suite" | "$velk" 2>&1 || true)
end=$(date +%s.%N)
summary=$(grep 'solved [0-9]* out of [0-9]*' <<<"$out" | tail -1 || true)
[ -n "$summary" ] || { echo "the suite gave no result" >&2; exit 1; }
printf 'machine: %s, %s, %s core(s)\n' "$(uname -m)" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" "$(nproc)"
printf 'suite:   %s at %s s per position\n' "$(basename "$suite")" "$secs"
printf 'result:  %s\n' "$summary"
awk -v s="$start" -v e="$end" 'BEGIN { printf "time:    %.0f s\n", e - s }'
if [ -s nsolved.epd ]; then
    printf 'unsolved: %s\n' "$(grep -o 'id "[^"]*"' nsolved.epd | sed 's/id "\(.*\)"/\1/' | tr '\n' ' ')"
fi
