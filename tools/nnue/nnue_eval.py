#!/usr/bin/python3
"""Reference evaluator: the integer score of a position under a Velk network file, computed the
way the engine's inference must compute it, for comparing the two.

  tools/nnue/nnue_eval.py data/velk.nnue "FEN" [FEN ...]   -> centipawns, side to move's view
  tools/nnue/nnue_eval.py --describe data/velk.nnue        -> the file's header and description
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from nnue_file import Network  # noqa: E402


def main(argv):
    if len(argv) >= 2 and argv[0] == "--describe":
        net = load(argv[1])
        print("hidden %d, buckets %d" % (net.hidden, net.buckets))
        print(net.description)
        return 0
    if len(argv) < 2:
        print("usage: nnue_eval.py FILE FEN [FEN ...] | --describe FILE", file=sys.stderr)
        return 2
    net = load(argv[0])
    status = 0
    for fen in argv[1:]:
        try:
            print(net.evaluate(fen))
        except ValueError as e:
            print("error: %s" % e, file=sys.stderr)
            status = 1
    return status


def load(path):
    try:
        with open(path, "rb") as f:
            return Network.from_bytes(f.read())
    except (OSError, ValueError) as e:
        print("error: %s: %s" % (path, e), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
