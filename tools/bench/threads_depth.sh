#!/usr/bin/env bash
# Time to a fixed depth on 1, 2, 4 and 8 search threads: each position searched by a fresh UCI
# session to DEPTH, the time of the info line of that depth summed over the positions.
#   tools/bench/threads_depth.sh build/velk [DEPTH] [THREADS...]
set -eu
VELK=$(realpath "${1:-build/velk}")
DEPTH=${2:-15}
shift 2 2>/dev/null || shift $#
THREADS=${*:-1 2 4 8}
POSITIONS=(
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/2RB1RK1 w - - 0 1"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 1"
)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
for t in $THREADS; do
    total=0
    nodes=0
    for fen in "${POSITIONS[@]}"; do
        out=$( (printf 'uci\nsetoption name Threads value %s\nsetoption name OwnBook value false\n' "$t"
                printf 'isready\nposition fen %s\ngo depth %s\n' "$fen" "$DEPTH"
                while printf "isready\n"; do sleep 0.5; done) |
               timeout 600 "$VELK" 2>/dev/null | sed -n "/^info depth $DEPTH /{p;q}" || true)
        ms=$(sed -n 's/.* time \([0-9]*\) .*/\1/p' <<<"$out")
        n=$(sed -n 's/.* nodes \([0-9]*\) .*/\1/p' <<<"$out")
        total=$((total + ${ms:-0}))
        nodes=$((nodes + ${n:-0}))
    done
    echo "threads $t: depth $DEPTH in $total ms over ${#POSITIONS[@]} positions, $nodes nodes"
done
