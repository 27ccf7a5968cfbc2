#!/usr/bin/env python3
"""Verdicts for the recognizers' sample positions and the check of their answers.

Reads the lines of recognizer_sample (material;fen;answer;score;verdict) from standard input.
Positions without a table verdict get one from Debian's stockfish (/usr/games/stockfish): the
mate a deep search finds, else the end of the game stockfish plays from the position against
itself (PLAYOUT_NODES a move: mate, stalemate, fifty moves, repetition or a dead position, with
kings alone, one minor piece or bishops of one colour); no end within PLAYOUT_PLIES leaves the
position out as unclear. Stockfish's evaluation alone does not tell these endings apart: it
gives won bishop-and-knight endings +2.2 and dead bishops of one colour +1.5. Writes the positions with their
verdicts as the test fixture (tests/data/recognizer_verdicts.txt) and prints per material how
many answers agree with the verdicts, and every answer that does not.

An answer agrees when: exact 0 and a draw; a lower bound of 0 or less and no loss, a positive
lower bound and a win; an upper bound of 0 or more and no win, a negative upper bound and a loss.

Usage: recognizer_sample ... | tools/bench/recognizer_verdicts.py FIXTURE [--depth 24] [--jobs 3]
"""
import argparse
import collections
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tune"))
from stockfish_uci import Engine  # noqa: E402

PLAYOUT_NODES = 100000  # stockfish's search per move of a playout
PLAYOUT_PLIES = 1200


def agrees(answer, score, verdict):
    if answer == "exact":
        return score == 0 and verdict == "draw"
    if answer == "lower":
        return verdict != "loss" if score <= 0 else verdict == "win"
    if answer == "upper":
        return verdict != "win" if score >= 0 else verdict == "loss"
    return True


def search(sf, fen, moves, how):
    sf.send("position fen %s%s" % (fen, " moves " + " ".join(moves) if moves else ""))
    sf.send("go " + how)
    mate, best = None, None
    for l in sf.wait("bestmove"):
        m = re.search(r"score mate (-?\d+)", l)
        if l.startswith("info") and "bound" not in l:
            mate = int(m.group(1)) if m else None
        if l.startswith("bestmove"):
            best = l.split()[1]
    return mate, best


def state(sf, fen, moves):
    """FEN after the moves, whether the side to move is in check, and its number of legal moves."""
    sf.send("position fen %s%s" % (fen, " moves " + " ".join(moves) if moves else ""))
    sf.send("d")
    lines = sf.wait("Checkers")
    now = next(l for l in lines if l.startswith("Fen: "))[5:]
    check = lines[-1].strip() != "Checkers:"
    sf.send("go perft 1")
    legal = int(next(l for l in sf.wait("Nodes searched") if l.startswith("Nodes searched")).split()[-1])
    return now, check, legal


def dead(placement):
    """Kings alone, with one minor piece, or with bishops all on squares of one colour."""
    men = [(c, r, f) for r, row in enumerate(expand(placement)) for f, c in enumerate(row) if c != "."]
    others = [(c, r, f) for c, r, f in men if c not in "Kk"]
    if not others or (len(others) == 1 and others[0][0] in "NnBb"):
        return True
    return all(c in "Bb" for c, _, _ in others) and len({(r + f) % 2 for _, r, f in others}) == 1


def expand(placement):
    return ["".join("." * int(c) if c.isdigit() else c for c in row) for row in placement.split("/")]


def playout(sf, fen):
    """The result for the side to move of fen when stockfish plays both sides."""
    moves, seen = [], collections.Counter()
    for _ in range(PLAYOUT_PLIES):
        now, check, legal = state(sf, fen, moves)
        fields = now.split()
        loser_moved = len(moves) % 2 == 0  # the side to move of fen is to move now
        if legal == 0:
            if not check:
                return "draw", "stalemate after %d plies" % len(moves)
            return ("loss" if loser_moved else "win"), "mate after %d plies" % len(moves)
        if int(fields[4]) >= 100:
            return "draw", "fifty moves after %d plies" % len(moves)
        seen[" ".join(fields[:4])] += 1
        if seen[" ".join(fields[:4])] >= 3:
            return "draw", "repetition after %d plies" % len(moves)
        if dead(fields[0]):
            return "draw", "dead position after %d plies" % len(moves)
        _, best = search(sf, fen, moves, "nodes %d" % PLAYOUT_NODES)
        moves.append(best)
    return None, "no result after %d plies" % len(moves)


def stockfish_verdict(sf, fen, depth):
    """A mate found by a deep search, else the result of stockfish playing the position out."""
    sf.send("ucinewgame")
    mate, _ = search(sf, fen, [], "depth %d" % depth)
    if mate is not None:
        return ("win" if mate > 0 else "loss"), "depth %d mate %d" % (depth, mate)
    if dead(fen.split()[0]):
        return "draw", "dead position by rule"
    verdict, how = playout(sf, fen)
    return verdict, "playout, " + how


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fixture")
    ap.add_argument("--depth", type=int, default=24)
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()
    rows = [l.strip().split(";") for l in sys.stdin if l.count(";") == 4]

    engines = [Engine() for _ in range(args.jobs)]

    def judge(i):
        material, fen, answer, score, verdict = rows[i]
        if verdict != "-":
            return verdict, "gaviota"
        sf = engines[i % args.jobs]
        v, how = stockfish_verdict(sf, fen, args.depth)
        return v, how if how.startswith("dead") else "stockfish " + how

    # One engine per job: job j takes rows j, j + jobs, ... in order.
    results = [None] * len(rows)

    def run(j):
        for i in range(j, len(rows), args.jobs):
            results[i] = judge(i)

    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(run, range(args.jobs)))
    for e in engines:
        e.quit()

    per = collections.OrderedDict()
    with open(args.fixture, "w") as out:
        out.write("# Positions the endgame recognizers answer for, with the game-theoretic result for\n"
                  "# the side to move: the Gaviota tables for three men, else a dead position by rule,\n"
                  "# a mate found by a deep stockfish search or the end of stockfish's game against itself.\n"
                  "# Written by tools/bench/recognizer_check.sh; see docs/endgame-recognizers.md.\n"
                  "# material ; position ; result ; source\n")
        for (material, fen, answer, score, _), (verdict, how) in zip(rows, results):
            s = per.setdefault(material, {"n": 0, "unclear": [], "agree": 0, "bad": [],
                                          "answers": collections.Counter()})
            s["n"] += 1
            if verdict is None:
                s["unclear"].append("%s  %s %s, unclear (%s)" % (fen, answer, score, how))
                continue
            s["answers"][answer] += 1
            out.write("%s ; %s ; %s ; %s\n" % (material, fen, verdict, how))
            if agrees(answer, int(score), verdict):
                s["agree"] += 1
            else:
                s["bad"].append("%s  %s %s, but %s (%s)" % (fen, answer, score, verdict, how))
    for material, s in per.items():
        answers = ", ".join("%d %s" % (n, a) for a, n in sorted(s["answers"].items()))
        print("%-7s %3d positions (%s), %d unclear: %d agree, %d disagree"
              % (material, s["n"], answers, len(s["unclear"]), s["agree"], len(s["bad"])))
        for b in s["bad"] + s["unclear"]:
            print("    " + b)


if __name__ == "__main__":
    main()
