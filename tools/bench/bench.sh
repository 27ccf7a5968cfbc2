#!/usr/bin/env bash
# All benchmarks in one run (the figures in docs/benchmarks.md come from these scripts):
# move generation and make/unmake, the fixed-depth search, and the databases.
#   tools/bench/bench.sh [path/to/velk]   (default: build/velk)
set -eu
cd "$(dirname "$0")/../.."
velk=${1:-build/velk}
echo "== perft and make/unmake"; bash tools/bench/perft_bench.sh "$velk"
if [ -x /usr/games/sjeng ] || command -v sjeng >/dev/null; then
    echo "== perft against sjeng"; bash tools/bench/perft_vs_sjeng.sh "$velk" 1
fi
echo "== search";                "$velk" --bench
echo "== databases";             bash tools/bench/db_bench.sh "$velk"
