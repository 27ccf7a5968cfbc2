#!/usr/bin/env python3
"""Self-play games of Debian's stockfish (apt-get install stockfish) for evaluation tuning.

Each game opens with a few random moves among stockfish's near-best choices, then stockfish plays
itself at a fixed node count. Every position from ply 10 on is written as "FEN;result" with the
result from White's point of view (1.0, 0.5, 0.0); lines are appended, so a run can be resumed.
Won positions are adjudicated after six moves at 10 pawns or more, draws after 16 moves near 0.

  gen_tuning_games.py OUT GAMES [SEED] [NODES]      (NODES default 8000)

One process per core, each with its own seed and file, outside the repository, e.g.

  for i in 1 2 3 4; do tools/tune/gen_tuning_games.py /data/games_$i.txt 100000 $i & done
  build/velk_tune --threads 6 /data/games_*.txt

The files are the tuner's input (see tools/tune/tune.cpp); about 75 positions a game.
"""
import random, sys

import stockfish_uci


class Engine(stockfish_uci.Engine):
    def fen(self, moves):
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send("d")
        for l in self.wait("Checkers"):
            if l.startswith("Fen: "): return l[5:]
    def go(self, moves, nodes, multipv=1):
        self.send("setoption name MultiPV value %d" % multipv)
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send("go nodes %d" % nodes)
        best = {}
        for l in self.wait("bestmove"):
            t = l.split()
            if t and t[0] == "info" and "pv" in t and "score" in t:
                mpv = int(t[t.index("multipv") + 1]) if "multipv" in t else 1
                i = t.index("score")
                kind, val = t[i + 1], int(t[i + 2])
                cp = val if kind == "cp" else (100000 - abs(val)) * (1 if val > 0 else -1)
                best[mpv] = (cp, t[t.index("pv") + 1])
        bm = l.split()[1]
        return bm, best

def insufficient(board):
    pieces = [c for c in board if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")

def play(eng, rng, nodes):
    moves, fens, seen = [], [], {}
    win_run, draw_run = 0, 0
    while True:
        fen = eng.fen(moves)
        f = fen.split()
        key = " ".join(f[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3 or int(f[4]) >= 100 or insufficient(f[0]): return fens, 0.5
        if len(moves) > 300: return fens, 0.5
        white = f[1] == "w"
        if len(moves) < 8:
            bm, best = eng.go(moves, 3000, 4)
            if bm == "(none)": return fens, 0.5
            top = best.get(1, (0, bm))[0]
            choices = [mv for cp, mv in best.values() if cp >= top - 50]
            bm = rng.choice(choices) if choices else bm
            moves.append(bm); continue
        bm, best = eng.go(moves, nodes)
        if bm == "(none)":
            cp = best.get(1, (0, None))[0]
            if cp < 0 or "checkers" in fen: pass
            # no legal move: mate if the side to move is in check (stockfish reports mate 0)
            if best and best[1][0] <= -99000:
                return fens, 0.0 if white else 1.0
            return fens, 0.5
        cp = best.get(1, (0, bm))[0]
        if len(moves) >= 10: fens.append(fen)
        win_run = win_run + 1 if abs(cp) >= 1000 else 0
        if win_run >= 6:
            return fens, (1.0 if cp > 0 else 0.0) if white else (0.0 if cp > 0 else 1.0)
        draw_run = draw_run + 1 if abs(cp) <= 10 and len(moves) >= 80 else 0
        if draw_run >= 16: return fens, 0.5
        moves.append(bm)

def main():
    out, games = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    nodes = int(sys.argv[4]) if len(sys.argv) > 4 else 8000
    eng = Engine()
    with open(out, "a") as fh:
        for g in range(games):
            fens, res = play(eng, rng, nodes)
            for fen in fens: fh.write("%s;%.1f\n" % (fen, res))
            fh.flush()

if __name__ == "__main__":
    main()
