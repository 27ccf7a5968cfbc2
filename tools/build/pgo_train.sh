#!/usr/bin/env bash
# Training run of a profile-instrumented build (see "make configure"): perft on three positions,
# the search benchmark at a low depth and one-second searches of eight middlegames and endings,
# in a temporary directory.
#   tools/build/pgo_train.sh path/to/velk
set -eu
velk=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >train.epd <<'EOF'
2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - id "t1";
r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq - id "t2";
5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - - id "t3";
r4rk1/1bR1bppp/4pn2/1p2N3/1P6/P3P3/4BPPP/3R2K1 b - - id "t4";
2qr2k1/4b1p1/2p2p1p/1pP1p3/p2nP3/PbQNB1PP/1P3PK1/4RB2 b - - id "t5";
r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - id "t6";
8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - id "t7";
8/8/4k3/3p4/3P4/4K3/8/8 w - - id "t8";
EOF
printf '%s\n' force \
    'epd r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -' 'perft 4' \
    'epd 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -' 'perft 5' \
    new 'perft 4' 'level fixed/1' 'test train.epd' quit | "$velk" >train.log 2>&1
grep -q 'Perft(4)' train.log || { echo "training run failed" >&2; exit 1; }
"$velk" --bench 7 >bench.log 2>&1 || { echo "training benchmark failed" >&2; exit 1; }
# The same searches on the evaluation network where the shipped one is found (else the classical
# evaluation again), so that its code is not laid out as never run.
printf 'uci\nsetoption name UseNNUE value true\nbench 7\nquit\n' | "$velk" >bench-nnue.log 2>&1 ||
    { echo "training benchmark on the network failed" >&2; exit 1; }
