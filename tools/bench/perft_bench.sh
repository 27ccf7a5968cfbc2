#!/usr/bin/env bash
# Move generation and make/unmake speed: "perft 6" from the initial position and "bench"
# (one million Ng1-f3 make/unmake pairs, best of five), on one core.
# Usage: tools/bench/perft_bench.sh [path/to/velk]   (default: build/velk)
set -eu
velk=$(realpath "${1:-build/velk}")
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
out=$(printf 'force\nperft 6\nbench\nbench\nbench\nbench\nbench\n' | taskset -c 0 "$velk" 2>&1 || true)
perft=$(grep -o 'Perft(6): [0-9]* terminal positions in [0-9.e+]* secs ([0-9.e+]* nps)' <<<"$out" || true)
[ -n "$perft" ] || { echo "perft gave no result" >&2; exit 1; }
count=$(sed 's/Perft(6): \([0-9]*\).*/\1/' <<<"$perft")
secs=$(sed 's/.* in \([0-9.e+]*\) secs.*/\1/' <<<"$perft")
[ "$count" = 119060324 ] || { echo "perft 6 counted $count leaves, expected 119060324" >&2; exit 1; }
best=$(grep -o 'Nf3: [0-9.e+-]* secs, [0-9.e+]* moves/sec' <<<"$out" | sed 's/.*secs, \([0-9.e+]*\) moves.*/\1/' | sort -g | tail -1)
printf 'machine: %s, %s\n' "$(uname -m)" "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
awk -v c="$count" -v s="$secs" 'BEGIN { printf "perft 6: %d leaves in %.2f s = %.1f M leaves/s\n", c, s, c / s / 1e6 }'
awk -v b="$best" 'BEGIN { printf "bench:   %.1f M DoMove/UndoMove pairs/s (best of 5)\n", b / 1e6 }'
