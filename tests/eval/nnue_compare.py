#!/usr/bin/python3
"""Holds the engine's network score against the reference evaluator of the network file, FEN by
FEN: both in centipawns from the side to move's view, and they must be equal.

  tests/eval/nnue_compare.py build/velk data/velk.nnue tools/nnue/nnue_eval.py FILE.epd [...]

The positions are the board, side, castling and en-passant fields of each line of the EPD files.
Prints each mismatch and a count; exits 1 on any mismatch.
"""

import os
import re
import subprocess
import sys
import tempfile


def positions(paths):
    fens = []
    for path in paths:
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 4 and "/" in fields[0]:
                    fens.append(" ".join(fields[:4]))
    return fens


def engine_scores(velk, net, fens):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, ".velkrc"), "w") as f:
            f.write("evalfile=%s\n" % os.path.abspath(net))
        commands = "".join("epd %s\neval\n" % fen for fen in fens) + "quit\n"
        out = subprocess.run([os.path.abspath(velk)], input=commands, capture_output=True,
                             text=True, cwd=d, timeout=600).stdout
    return [int(m) for m in re.findall(r"Network: (-?\d+) centipawns for the side to move", out)]


def reference_scores(script, net, fens):
    out = subprocess.run([sys.executable, script, net] + [fen + " 0 1" for fen in fens],
                         capture_output=True, text=True, timeout=600, check=True).stdout
    return [int(x) for x in out.split()]


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    velk, net, script, files = argv[0], argv[1], argv[2], argv[3:]
    fens = positions(files)
    mine, theirs = engine_scores(velk, net, fens), reference_scores(script, net, fens)
    if len(mine) != len(fens) or len(theirs) != len(fens):
        print("scores missing: %d positions, engine %d, reference %d"
              % (len(fens), len(mine), len(theirs)))
        return 1
    bad = [(f, a, b) for f, a, b in zip(fens, mine, theirs) if a != b]
    for fen, a, b in bad:
        print("%s: engine %d, reference %d" % (fen, a, b))
    print("%d positions, %d equal, %d different" % (len(fens), len(fens) - len(bad), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
