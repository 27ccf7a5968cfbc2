#!/usr/bin/env python3
"""Checks a sample of the book check's marks against a deep stockfish search.

Reads the "unplayable: <moves>?? (loses ...)" lines the book check writes to Velk.log, takes an
evenly spread sample, and for each marked move asks Debian's stockfish (/usr/games/stockfish) for
the score of its best move and of the marked move alone ("go depth D searchmoves ..."), both from
the side to move. Prints one line per move and how many lose at least a pawn.

Usage: tools/bench/book_check_sample.py Velk.log [--count 30] [--depth 20]
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tune"))
from stockfish_uci import Engine  # noqa: E402

PIECES = "NBRQK"


def board_of(fen):
    """Square name -> piece letter of the placement field."""
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board["abcdefgh"[f] + str(8 - r)] = c
                f += 1
    return board


def position(sf, moves):
    sf.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    sf.send("d")
    fen = next(l for l in sf.wait("Checkers") if l.startswith("Fen: "))[5:]
    sf.send("go perft 1")
    legal = [l.split(":")[0] for l in sf.wait("Nodes searched") if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?:", l)]
    return fen, legal


def san_to_uci(san, fen, legal):
    """The legal move (UCI text) that the SAN token names, None when none or several do."""
    san = san.rstrip("+#!?")
    board = board_of(fen)
    white = fen.split()[1] == "w"
    if san in ("O-O", "O-O-O"):
        rank = "1" if white else "8"
        target = "e" + rank + ("g" if san == "O-O" else "c") + rank
        return target if target in legal else None
    m = re.match(r"^([NBRQK])?([a-h])?([1-8])?x?([a-h][1-8])(=?([NBRQ]))?$", san)
    if not m:
        return None
    piece, ffile, frank, to, _, promo = m.groups()
    piece = piece or "P"
    found = []
    for u in legal:
        frm, dst = u[:2], u[2:4]
        p = board.get(frm, "")
        if p.upper() != piece or dst != to:
            continue
        if ffile and frm[0] != ffile or frank and frm[1] != frank:
            continue
        if (u[4:] or None) != (promo.lower() if promo else None):
            continue
        found.append(u)
    return found[0] if len(found) == 1 else None


def score(sf, moves, depth, only=None):
    sf.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    sf.send("go depth %d" % depth + (" searchmoves " + only if only else ""))
    last = None
    for l in sf.wait("bestmove"):
        m = re.search(r"score (cp|mate) (-?\d+)(?! (lower|upper)bound)", l)
        if l.startswith("info depth") and m and " multipv 1 " in l + " multipv 1 ":
            v = int(m.group(2))
            last = v if m.group(1) == "cp" else (100000 - abs(v)) * (1 if v > 0 else -1)
    return last


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--count", type=int, default=30)
    ap.add_argument("--depth", type=int, default=20)
    args = ap.parse_args()
    marked = []
    with open(args.log, errors="replace") as f:
        for line in f:
            m = re.search(r"unplayable: (.*)\?\? \(loses (.*)\)", line)
            if m:
                marked.append((m.group(1).split(), m.group(2)))
    if not marked:
        sys.exit("no marked moves in " + args.log)
    step = max(1, len(marked) // args.count)
    sample = marked[::step][: args.count]
    sf = Engine()
    losing = 0
    for sans, velk_loss in sample:
        uci = []
        for s in sans:
            fen, legal = position(sf, uci)
            u = san_to_uci(s, fen, legal)
            if not u:
                sys.exit("cannot read %s in %s" % (s, " ".join(sans)))
            uci.append(u)
        before, move = uci[:-1], uci[-1]
        best = score(sf, before, args.depth)
        own = score(sf, before, args.depth, move)
        loss = best - own
        losing += loss >= 100
        print("%-6s loses %5d cp by stockfish (Velk: %s)  %s" % (sans[-1], loss, velk_loss, " ".join(sans)))
    sf.quit()
    print("%d of %d sampled marks lose at least a pawn by stockfish at depth %d (%d marks in all)"
          % (losing, len(sample), args.depth, len(marked)))


if __name__ == "__main__":
    main()
