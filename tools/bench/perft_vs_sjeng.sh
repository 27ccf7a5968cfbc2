#!/usr/bin/env bash
# Make/unmake speed against a peer: Velk's and Sjeng's perft (Debian package sjeng; both count
# every leaf by making it) on the same positions, alternating on one pinned core, then the fixed-
# depth search benchmark ("velk --bench"). Prints leaves per second of each run, the counts
# (which must agree) and the median of the per-round ratios Velk / Sjeng.
#
#   tools/bench/perft_vs_sjeng.sh [path/to/velk] [rounds] [core]   (defaults: build/velk, 3, 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
velk=$(realpath "${1:-build/velk}")
rounds=${2:-3}
core=${3:-1}
sjeng=$(command -v sjeng || echo /usr/games/sjeng)
[ -x "$velk" ] || { echo "no engine at $velk (run: make release)" >&2; exit 1; }
[ -x "$sjeng" ] || { echo "sjeng is not installed (apt-get install sjeng)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

positions=(
    "initial|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -|6"
    "kiwipete|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -|5"
)

# Each prints "<leaves> <seconds>" as the program reports them.
velk_perft() {
    printf 'force\nepd %s\nperft %s\nquit\n' "$1" "$2" | taskset -c "$core" "$velk" 2>&1 |
        sed -n 's/.*Perft([0-9]*): \([0-9]*\) terminal positions in \([0-9.e+-]*\) secs.*/\1 \2/p'
}
sjeng_perft() {
    printf 'xboard\nnew\nforce\nsetboard %s\nperft %s\nquit\n' "$1" "$2" |
        taskset -c "$core" "$sjeng" 2>&1 |
        awk '/Raw nodes for depth/ { n = $NF } /^Time :/ { t = $3 } END { print n, t }'
}

printf 'machine: %s, %s; velk %s\n' "$(uname -m)" \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')" \
    "$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"
for entry in "${positions[@]}"; do
    IFS='|' read -r name fen depth <<<"$entry"
    ratios=()
    for ((r = 1; r <= rounds; r++)); do
        read -r vn vs <<<"$(velk_perft "$fen" "$depth")"
        read -r sn ss <<<"$(sjeng_perft "$fen" "$depth")"
        [ -n "$vn" ] && [ -n "$sn" ] || { echo "$name: a program gave no perft result" >&2; exit 1; }
        [ "$vn" = "$sn" ] || { echo "$name: counts differ: velk $vn, sjeng $sn" >&2; exit 1; }
        ratio=$(awk -v a="$vs" -v b="$ss" 'BEGIN { printf "%.2f", b / a }')
        ratios+=("$ratio")
        awk -v n="$name" -v d="$depth" -v c="$vn" -v a="$vs" -v b="$ss" -v r="$ratio" -v k="$r" \
            'BEGIN { printf "%s perft %d round %d: %d leaves; velk %.1f M/s, sjeng %.1f M/s, ratio %s\n",
                     n, d, k, c, c / a / 1e6, c / b / 1e6, r }'
    done
    median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    printf '%s perft %s: median ratio velk / sjeng %s\n' "$name" "$depth" "$median"
done

# The search benchmark of the same program.
"$velk" --bench | tail -n 2
