#!/usr/bin/env bash
# Nodes and time to a fixed depth on WAC 1-10, the initial position and Kiwipete (the tree-size
# comparison with other programs in docs/benchmarks.md).
#   tools/bench/tree_size.sh [build-dir] [depth] [hash]     (defaults: build, 12, start-up hash size)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
depth=${2:-12}
bash tools/bench/build_tool.sh "$build" tree_size
"$build/tree_size" "$depth" ${3:-}
