#!/usr/bin/env python3
"""Builds the match openings file from the ECO lines in data/eco.txt.

Keeps lines of 8 to 10 plies, spread over the ECO codes, whose final position a strong engine
scores within +-MARGIN centipawns, and writes them as PGN games (one opening per game).
Velk sets up each line (its board display gives the position), Stockfish scores it.

  tools/match/make_openings.py [--velk build/velk] [--count 50] [--margin 50] [--depth 14] [--out FILE]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def eco_lines(path):
    lines = []
    with open(path, encoding="utf-8", errors="replace") as f:
        header = None
        for raw in f:
            raw = raw.strip()
            if raw.startswith("["):
                header = raw[1:-1]
            elif raw and header:
                moves = [t for t in raw.split() if not re.match(r"^\d+\.", t)]
                if 8 <= len(moves) <= 10 and not any("#" in m for m in moves):
                    lines.append((header, moves))
                header = None
    return lines


def spread(lines, n):
    """Every k-th line, so the sample covers the whole ECO range; distinct final moves."""
    step = max(1, len(lines) // n)
    return lines[::step]


def fens_from_velk(velk, lines):
    """FEN (without castling/en-passant detail beyond the obvious) of each line's end position."""
    script = []
    for _, moves in lines:
        script += ["new", "force"] + moves + ["d"]
    script.append("quit")
    with tempfile.TemporaryDirectory() as work:
        out = subprocess.run([os.path.abspath(velk)], input="\n".join(script) + "\n", capture_output=True,
                             text=True, cwd=work, timeout=600).stdout
    out = out.replace("\r", "")
    rows = re.findall(r"^\s*>?\s*([1-8]) (\|.*\|)", out, re.M)
    fens = []
    for i in range(0, len(rows), 8):
        ranks = []
        for _, cells in rows[i:i + 8]:
            fen_rank, empty = "", 0
            for c in cells.strip("|").split("|"):
                c = c.strip()
                if not c:
                    empty += 1
                    continue
                if empty:
                    fen_rank += str(empty)
                    empty = 0
                fen_rank += c.strip("*").lower() if c.startswith("*") else c
            if empty:
                fen_rank += str(empty)
            ranks.append(fen_rank)
        fens.append("/".join(ranks))
    result = []
    for (_, moves), placement in zip(lines, fens):
        side = "w" if len(moves) % 2 == 0 else "b"
        # castling rights as far as an opening line shows them: a side that has not moved its king
        castle = ""
        if not any(m.startswith(("K", "O")) for m in moves[::2]):
            castle += "KQ"
        if not any(m.startswith(("K", "O")) for m in moves[1::2]):
            castle += "kq"
        result.append(f"{placement} {side} {castle or '-'} - 0 1")
    return result


def score(stockfish, fen, depth):
    """Stockfish's score of fen in centipawns for the side to move (mates count as 100000)."""
    p = subprocess.Popen([stockfish], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    p.stdin.write(f"uci\nisready\nposition fen {fen}\ngo depth {depth}\n")
    p.stdin.flush()
    cp = None
    for line in p.stdout:
        m = re.search(r"score (cp|mate) (-?\d+)", line)
        if m:
            cp = int(m.group(2)) if m.group(1) == "cp" else 100000
        if line.startswith("bestmove"):
            break
    p.stdin.write("quit\n")
    p.stdin.close()
    p.wait()
    return cp


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--velk", default=os.path.join(here, "..", "..", "build", "velk"))
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--eco", default=os.path.join(here, "..", "..", "data", "eco.txt"))
    ap.add_argument("--count", type=int, default=50)
    ap.add_argument("--margin", type=int, default=50)
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--out", default=os.path.join(here, "openings.pgn"))
    a = ap.parse_args()

    lines = spread(eco_lines(a.eco), 4 * a.count)
    fens = fens_from_velk(os.path.abspath(a.velk), lines)
    kept = []
    for (name, moves), fen in zip(lines, fens):
        cp = score(a.stockfish, fen, a.depth)
        if cp is None:
            continue
        # the score is the side to move's: turn it to White's
        white = cp if fen.split()[1] == "w" else -cp
        if abs(white) <= a.margin:
            kept.append((name, moves, white))
    # an even spread over the balanced lines, so every ECO volume is represented
    if len(kept) > a.count:
        kept = [kept[i * len(kept) // a.count] for i in range(a.count)]
    for i, (name, moves, white) in enumerate(kept):
        print(f"{i + 1:3d} {white:+4d} {name}: {' '.join(moves)}", file=sys.stderr)
    tmp = a.out + ".tmp"
    with open(tmp, "w") as f:
        for name, moves, white in kept:
            text = []
            for i, m in enumerate(moves):
                if i % 2 == 0:
                    text.append(f"{i // 2 + 1}.")
                text.append(m)
            f.write(f'[Event "{name}"]\n[Annotator "Stockfish depth {a.depth}: {white:+d} cp"]\n'
                    f'[Result "*"]\n\n{" ".join(text)} *\n\n')
    os.replace(tmp, a.out)
    print(f"{len(kept)} openings written to {a.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
