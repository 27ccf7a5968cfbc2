#!/usr/bin/env python3
"""Adds Debian's stockfish score to "FEN;result" lines, for tuning against a blended target.

Each input line "FEN;result" becomes "FEN;result;score_cp", the score in centipawns from White's
point of view (mate scores as +-32000 less the distance). One stockfish process per worker, each
reused for its share of the positions (ucinewgame between them, so no hash carries over).

  label_positions.py [--depth D | --nodes N] [--workers W] [--limit N] OUT IN...

--limit keeps every k-th line of the inputs so that about N remain. Run it pinned and outside the
repository, e.g. "taskset -c 4-9 tools/tune/label_positions.py --depth 8 --workers 6 /data/lab.txt
/data/quiet.txt". The output is written to OUT.tmp and renamed when every worker is done.
"""
import argparse, multiprocessing, os, sys

import stockfish_uci


class Engine(stockfish_uci.Engine):
    # Score of the last completed depth, from the side to move's view; None if none was given.
    def score(self, fen, go):
        self.send("ucinewgame"); self.send("position fen " + fen); self.send(go)
        cp = None
        for l in self.wait("bestmove"):
            t = l.split()
            if "score" not in t or "upperbound" in t or "lowerbound" in t: continue
            i = t.index("score")
            if t[i + 1] == "cp": cp = int(t[i + 2])
            elif t[i + 1] == "mate":
                m = int(t[i + 2])
                cp = 32000 - abs(m) if m > 0 else -(32000 - abs(m))
        return cp


def work(args):
    lines, go, out = args
    e = Engine()
    done = 0
    with open(out, "w") as f:
        for line in lines:
            fen = line.rsplit(";", 1)[0]
            parts = fen.split()
            if len(parts) < 4: continue
            cp = e.score(fen, go)
            if cp is None: continue
            if parts[1] == "b": cp = -cp
            f.write("%s;%d\n" % (line, cp))
            done += 1
    e.quit()
    return done


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--depth", type=int, default=8)
    ap.add_argument("--nodes", type=int, default=0)
    ap.add_argument("--workers", type=int, default=6)
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("out")
    ap.add_argument("inputs", nargs="+")
    a = ap.parse_args()
    lines = []
    for name in a.inputs:
        with open(name) as f:
            lines += [l.strip() for l in f if l.count(";") == 1]
    if a.limit and len(lines) > a.limit:
        step = len(lines) / a.limit
        lines = [lines[int(i * step)] for i in range(a.limit)]
    go = "go nodes %d" % a.nodes if a.nodes else "go depth %d" % a.depth
    # Contiguous shares, so the output keeps the input order when the parts are joined.
    n = a.workers
    share = (len(lines) + n - 1) // n
    parts = ["%s.part%d" % (a.out, i) for i in range(n)]
    jobs = [(lines[i * share:(i + 1) * share], go, parts[i]) for i in range(n)]
    with multiprocessing.Pool(n) as pool:
        counts = pool.map(work, jobs)
    with open(a.out + ".tmp", "w") as f:
        for p in parts:
            with open(p) as part: f.write(part.read())
            os.remove(p)
    os.rename(a.out + ".tmp", a.out)
    print("%d of %d positions labelled (%s)" % (sum(counts), len(lines), go))


if __name__ == "__main__":
    main()
