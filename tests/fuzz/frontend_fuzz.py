#!/usr/bin/env python3
"""Seeded hostile input for one of Velk's front ends (console, XBoard or UCI).

Runs the program several times in a fresh directory and feeds each run a few hundred lines:
garbage, overlong lines, random commands with random arguments, random legal and illegal moves
and FENs. It fails when the program crashes, a sanitizer reports, a run does not end with
"quit", a search started by "go" does not end in a move (UCI "bestmove", XBoard "move" or a
result; at the console the engine's move, a result or an answer to "ping"), or, under a
protocol, an output line is not one the protocol allows. The seed fixes the random choices;
the moves offered also follow the engine's answers, which depend on its timing.

    tests/fuzz/frontend_fuzz.py --velk build-asan/velk --front-end uci --seed 1
"""

import argparse
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# ---------------------------------------------------------------------------------------------
# A small board model: enough to offer moves that are mostly legal in the engine's position.

FILES = "abcdefgh"
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def square_name(s):
    return FILES[s % 8] + str(s // 8 + 1)


def parse_square(text):
    if len(text) == 2 and text[0] in FILES and text[1] in "12345678":
        return FILES.index(text[0]) + 8 * (int(text[1]) - 1)
    return None


class Board:
    def __init__(self, cells, white, castle, ep):
        self.cells, self.white, self.castle, self.ep = cells, white, castle, ep

    @staticmethod
    def from_fen(fen):
        fields = fen.split()
        if len(fields) < 2:
            return None
        ranks = fields[0].split("/")
        if len(ranks) != 8:
            return None
        cells = ["."] * 64
        for r, text in enumerate(ranks):
            f = 0
            for c in text:
                if c in "12345678":
                    f += int(c)
                elif c in "pnbrqkPNBRQK" and f < 8:
                    cells[(7 - r) * 8 + f] = c
                    f += 1
                else:
                    return None
            if f != 8:
                return None
        if cells.count("K") != 1 or cells.count("k") != 1 or fields[1] not in ("w", "b"):
            return None
        castle = fields[2] if len(fields) > 2 and fields[2] != "-" else ""
        ep = parse_square(fields[3]) if len(fields) > 3 else None
        return Board(cells, fields[1] == "w", castle, ep)

    def copy(self):
        return Board(list(self.cells), self.white, self.castle, self.ep)

    def own(self, c, white):
        return c != "." and c.isupper() == white

    def attacked(self, s, by_white):
        """True when a piece of the side by_white attacks square s."""
        f, r = s % 8, s // 8
        pawn_rank = r - 1 if by_white else r + 1
        for df in (-1, 1):
            if 0 <= f + df < 8 and 0 <= pawn_rank < 8:
                if self.cells[pawn_rank * 8 + f + df] == ("P" if by_white else "p"):
                    return True
        for steps, kinds in (
            ([(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)], "N"),
            ([(1, 1), (1, 0), (0, 1), (-1, -1), (-1, 0), (0, -1), (1, -1), (-1, 1)], "K"),
        ):
            for df, dr in steps:
                if 0 <= f + df < 8 and 0 <= r + dr < 8:
                    c = self.cells[(r + dr) * 8 + f + df]
                    if c != "." and c.upper() in kinds and c.isupper() == by_white:
                        return True
        for steps, kinds in (([(1, 1), (-1, -1), (1, -1), (-1, 1)], "BQ"),
                             ([(1, 0), (-1, 0), (0, 1), (0, -1)], "RQ")):
            for df, dr in steps:
                x, y = f + df, r + dr
                while 0 <= x < 8 and 0 <= y < 8:
                    c = self.cells[y * 8 + x]
                    if c != ".":
                        if c.upper() in kinds and c.isupper() == by_white:
                            return True
                        break
                    x, y = x + df, y + dr
        return False

    def pseudo_moves(self):
        moves = []
        w = self.white
        for s, c in enumerate(self.cells):
            if not self.own(c, w):
                continue
            f, r, kind = s % 8, s // 8, c.upper()
            if kind == "P":
                d = 1 if w else -1
                last = 7 if w else 0
                one = s + 8 * d
                if 0 <= one < 64 and self.cells[one] == ".":
                    moves += self.pawn_to(s, one, last)
                    two = one + 8 * d
                    if r == (1 if w else 6) and self.cells[two] == ".":
                        moves.append((s, two, ""))
                for df in (-1, 1):
                    if 0 <= f + df < 8 and 0 <= r + d < 8:
                        t = (r + d) * 8 + f + df
                        if self.own(self.cells[t], not w) or t == self.ep:
                            moves += self.pawn_to(s, t, last)
                continue
            if kind in "NK":
                steps = ([(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
                         if kind == "N" else
                         [(1, 1), (1, 0), (0, 1), (-1, -1), (-1, 0), (0, -1), (1, -1), (-1, 1)])
                for df, dr in steps:
                    if 0 <= f + df < 8 and 0 <= r + dr < 8:
                        t = (r + dr) * 8 + f + df
                        if not self.own(self.cells[t], w):
                            moves.append((s, t, ""))
                if kind == "K":
                    moves += self.castlings(s)
                continue
            dirs = []
            if kind in "BQ":
                dirs += [(1, 1), (-1, -1), (1, -1), (-1, 1)]
            if kind in "RQ":
                dirs += [(1, 0), (-1, 0), (0, 1), (0, -1)]
            for df, dr in dirs:
                x, y = f + df, r + dr
                while 0 <= x < 8 and 0 <= y < 8:
                    t = y * 8 + x
                    if self.own(self.cells[t], w):
                        break
                    moves.append((s, t, ""))
                    if self.cells[t] != ".":
                        break
                    x, y = x + df, y + dr
        return moves

    def pawn_to(self, s, t, last):
        if t // 8 == last:
            return [(s, t, p) for p in "qrbn"]
        return [(s, t, "")]

    def castlings(self, s):
        w = self.white
        home = 4 if w else 60
        if s != home or self.attacked(s, not w):
            return []
        found = []
        for right, rook, between, passed in (("K", 7, (5, 6), (5, 6)),
                                             ("Q", 0, (1, 2, 3), (3, 2))):
            right = right if w else right.lower()
            rook += 0 if w else 56
            if right not in self.castle or self.cells[rook] != ("R" if w else "r"):
                continue
            if any(self.cells[b + (0 if w else 56)] != "." for b in between):
                continue
            if any(self.attacked(p + (0 if w else 56), not w) for p in passed):
                continue
            found.append((s, passed[1] + (0 if w else 56), ""))
        return found

    def play(self, move):
        s, t, promo = move
        b = self.copy()
        c = b.cells[s]
        if c.upper() == "P" and t == self.ep:
            b.cells[t - 8 if self.white else t + 8] = "."
        if c.upper() == "K" and abs(t - s) == 2:
            rook_from, rook_to = (s + 3, s + 1) if t > s else (s - 4, s - 1)
            b.cells[rook_to], b.cells[rook_from] = b.cells[rook_from], "."
        b.cells[t], b.cells[s] = c, "."
        if promo:
            b.cells[t] = promo.upper() if self.white else promo
        b.ep = (s + t) // 2 if c.upper() == "P" and abs(t - s) == 16 else None
        for sq, rights in ((4, "KQ"), (60, "kq"), (0, "Q"), (7, "K"), (56, "q"), (63, "k")):
            if sq in (s, t):
                b.castle = "".join(x for x in b.castle if x not in rights)
        b.white = not self.white
        return b

    def legal_moves(self):
        legal = []
        for m in self.pseudo_moves():
            after = self.play(m)
            king = after.cells.index("K" if self.white else "k")
            if not after.attacked(king, not self.white):
                legal.append(m)
        return legal

    def parse_coordinate(self, text):
        text = text.strip().lower()
        s, t = parse_square(text[0:2]), parse_square(text[2:4])
        if s is None or t is None:
            return None
        for m in self.legal_moves():
            if m[0] == s and m[1] == t and m[2] == text[4:5]:
                return m
        return None

    def parse_san(self, text):
        text = text.strip().rstrip("+#!?")
        if text in ("O-O", "O-O-O"):
            for m in self.legal_moves():
                if self.cells[m[0]].upper() == "K" and abs(m[1] - m[0]) == 2:
                    if (m[1] > m[0]) == (text == "O-O"):
                        return m
            return None
        promo = ""
        if "=" in text:
            text, promo = text.split("=", 1)
            promo = promo[:1].lower()
        kind = text[0] if text[:1] in ("N", "B", "R", "Q", "K") else "P"
        body = text[1:] if kind != "P" else text
        body = body.replace("x", "")
        t = parse_square(body[-2:])
        hint = body[:-2]
        if t is None:
            return None
        for m in self.legal_moves():
            if self.cells[m[0]].upper() != kind or m[1] != t or m[2] != promo:
                continue
            name = square_name(m[0])
            if all(h in name for h in hint):
                return m
        return None

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                c = self.cells[r * 8 + f]
                if c == ".":
                    empty += 1
                    continue
                row += (str(empty) if empty else "") + c
                empty = 0
            rows.append(row + (str(empty) if empty else ""))
        ep = square_name(self.ep) if self.ep is not None else "-"
        return "%s %s %s %s 0 1" % ("/".join(rows), "w" if self.white else "b",
                                    self.castle or "-", ep)


def coordinate(move):
    return square_name(move[0]) + square_name(move[1]) + move[2]


# ---------------------------------------------------------------------------------------------
# What the protocols allow on the engine's side of the line.

MOVE = r"[a-h][1-8][a-h][1-8][nbrq]?"
SAN = r"(?:[NBRQK][a-h]?[1-8]?x?[a-h][1-8]|[a-h](?:x[a-h])?[1-8](?:=[NBRQ])?|O-O(?:-O)?)[+#]?"
UCI_LINES = [re.compile(p) for p in (
    r"id (name|author) \S.*",
    r"option name \S.* type (check|spin|combo|button|string)( .*)?",
    r"uciok", r"readyok",
    r"bestmove (%s|0000)( ponder %s)?" % (MOVE, MOVE),
    r"info string .*",
    r"info( (depth|seldepth|time|nodes|multipv|currmovenumber|hashfull|nps|tbhits|cpuload)"
    r" -?\d+| score (cp|mate) -?\d+( lowerbound| upperbound)?| currmove %s| pv( %s)+)+"
    % (MOVE, MOVE),
)]
XBOARD_LINES = [re.compile(p) for p in (
    r'feature( [a-z]+=("[^"]*"|\S+))+',
    r"pong( .*)?",  # the word of the ping, whatever it was
    r"stat01: \d+ \d+ \d+ \d+ \d+( .*)?",
    r"move (%s|%s)" % (MOVE, SAN),
    r"#( .*)?",
    r"Error \([^)]*\): .*",
    r"Illegal move( \([^)]*\))?: .*",
    r"(tellusererror|telluser|tellics|tellopponent|tellothers|tellall|askuser) .*",
    r"(1-0|0-1|1/2-1/2) \{[^}]*\}",
    r"resign", r"offer draw",
    r"Hint: (%s|%s)" % (MOVE, SAN),
    r" *\d+[.&?!]? +-?\d+ +\d+ +\d+( .*)?",
)]


class ProtocolError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# One run of the program.

class Run:
    def __init__(self, velk, cwd, env):
        self.proc = subprocess.Popen([velk], cwd=cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.err = []
        self.tail = []  # the last lines, for the report
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_out(self):
        pending = b""
        while True:
            chunk = self.proc.stdout.read1(65536)
            if not chunk:
                break
            pending += chunk
            *done, pending = pending.split(b"\n")
            for line in done:
                self.lines.put(line.decode("utf-8", "replace"))
        if pending:
            self.lines.put(pending.decode("utf-8", "replace"))
        self.lines.put(None)

    def _read_err(self):
        for line in self.proc.stderr:
            self.err.append(line.decode("utf-8", "replace"))

    def send(self, text):
        try:
            self.proc.stdin.write(text.encode("utf-8", "surrogateescape"))
            self.proc.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False


class Session:
    """A run with its protocol check and board model."""

    def __init__(self, front, run, rng):
        self.front, self.run, self.rng = front, run, rng
        self.checking = False  # protocol lines start after the handshake
        self.board = Board.from_fen(START_FEN)
        self.history = []
        self.ended = False
        self.lines_out = 0
        self.uci_start, self.uci_moves = None, []  # the interface's game: set-up and moves
        self.book_listing = 0  # XBoard's "bk" answers due: indented lines up to an empty one
        self.sent = []  # the last lines sent, for the report
        self.transcript = []  # everything sent, for --keep-input

    def reset_board(self, fen=START_FEN):
        board = Board.from_fen(fen)
        if board and board.legal_moves():
            self.board, self.history = board, []

    def apply(self, move):
        if move:
            self.history.append(self.board)
            self.board = self.board.play(move)

    def take(self, line):
        """Checks one output line and follows the engine's moves on the board."""
        self.lines_out += 1
        self.run.tail = (self.run.tail + [line])[-40:]
        if self.front == "uci":
            if line.startswith("id name"):
                self.checking = True
            if self.checking and not any(p.fullmatch(line) for p in UCI_LINES):
                raise ProtocolError("not a UCI line: %r" % line[:200])
            if line.startswith("bestmove "):
                return "move"
        elif self.front == "xboard":
            if line.startswith("feature "):
                self.checking = True
            if not self.checking:
                pass
            elif self.book_listing and (line == "" or line[:1] in " \t"):
                self.book_listing -= line == ""
            elif not any(p.fullmatch(line) for p in XBOARD_LINES):
                raise ProtocolError("not an XBoard line: %r" % line[:200])
            if line.startswith("move "):
                text = line[5:]
                self.apply(self.board.parse_coordinate(text) or self.board.parse_san(text))
                return "move"
            if re.match(r"(1-0|0-1|1/2-1/2) \{", line):
                return "move"
        else:
            # The engine's move is a prompt followed by the move alone ("White(1): Nf3").
            plain = line.replace("\x1b[7m", "").replace("\x1b[0m", "")  # a terminal's reverse video
            found = re.search(r"(?:^|: )(?:White|Black)\(\d+\): ([^ :]+)$", plain)
            if found:
                self.apply(self.board.parse_san(found.group(1)))
                return "move"
            if re.search(r"(1-0|0-1|1/2-1/2) \{", plain):
                return "move"
        if line.startswith("pong ") or line == "readyok":
            return line
        return None

    def drain(self, until=None, timeout=0.0):
        """Reads output for up to timeout seconds, or until a line classed `until` is seen."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.run.lines.get(timeout=max(left, 0)) if left > 0 else \
                    self.run.lines.get_nowait()
            except queue.Empty:
                return False
            if line is None:
                self.ended = True
                return False
            kind = self.take(line)
            if until is not None and kind == until:
                return True

    def send(self, text):
        self.drain()
        self.transcript.append(text)
        for line in text.split("\n")[:-1]:
            self.sent = (self.sent + [line[:120]])[-20:]
            if line.strip() == "bk":
                self.book_listing += 1
        if not self.run.send(text):
            self.ended = True


# ---------------------------------------------------------------------------------------------
# Lines.

GOOD_FENS = [
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "7k/8/8/8/8/8/8/K6R b - - 99 122",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  # stalemate
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  # mate
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",  # bare kings
    "6Bk/8/5K2/6p1/8/7P/8/8 b - - 99 122",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1",
    "8/P7/8/8/8/8/p7/K1k5 w - - 0 1",
]
BAD_FENS = [
    "QQQQQQQQ/QQ6/8/8/8/8/8/K1k5 b - - 0 1",
    "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq e3 0 1",
    "8/8/8/8 w - - 0 1", "", "-", "k/K w", "rnbqkbnr/pppppppp w KQkq",
    "4k3/8/8/8/8/8/4Q3/4K3 w - -", "K7/8/8/8/8/8/8/k7 x - -",
]
WORDS = ["e4", "Nf3", "O-O", "O-O-O", "exd5", "e8=Q", "a1", "e2e4", "e7e8q", "e1g1", "zz",
         "0000", "-", "--", "null", "(none)", "e2e4e5", "Nxf7+", "Kh1", "h9h10"]


def garbage(rng):
    choice = rng.random()
    if choice < 0.3:
        return "".join(rng.choice("abcdefghKQRBNPx0123456789 /-=+#.?;:\t") for _ in
                       range(rng.randint(0, 60)))
    if choice < 0.5:
        return "".join(chr(rng.choice([rng.randint(1, 9), rng.randint(11, 31),
                                       rng.randint(32, 126), rng.randint(128, 255)]))
                       for _ in range(rng.randint(1, 120)))
    if choice < 0.65:  # overlong
        unit = rng.choice(["x", "e2e4 ", "P", "go ", "depth ", "moves ", "9", " "])
        head = rng.choice(["", "setboard ", "position startpos moves ", "epd ", "go ",
                           "name ", "ht ", "level ", "setoption name Hash value "])
        return head + unit * rng.randint(500, 30000)
    if choice < 0.8:
        return rng.choice(["", " ", "\t", "\r", "  \t ", "\r\r"])
    return rng.choice(WORDS) + " " + rng.choice(WORDS)


def number(rng):
    return rng.choice([str(rng.randint(0, 5)), str(rng.randint(0, 300)), str(rng.randint(-5, 0)),
                       "abc", "", "1e9", "99999999999", "0.5", "-0", "+3", "0x10"])


def fen(rng, board):
    choice = rng.random()
    if choice < 0.45:
        return rng.choice(GOOD_FENS)
    if choice < 0.65:
        return rng.choice(BAD_FENS)
    if choice < 0.75:
        return board.fen()
    text = list(rng.choice(GOOD_FENS))
    for _ in range(rng.randint(1, 5)):
        at = rng.randrange(len(text) + 1)
        c = rng.choice("pnbrqkPNBRQK123456789/- wb")
        if rng.random() < 0.5 and at < len(text):
            text[at] = c
        else:
            text.insert(at, c)
    return "".join(text)


def move_text(rng, session):
    """A move for the model's position: mostly legal (and then played on the model), else not."""
    legal = session.board.legal_moves()
    if legal and rng.random() < 0.8:
        m = rng.choice(legal)
        session.apply(m)  # a wrong guess about the engine's position only makes later moves miss
        return coordinate(m), True
    if rng.random() < 0.5:
        return square_name(rng.randrange(64)) + square_name(rng.randrange(64)), False
    return rng.choice(WORDS), False


def console_line(rng, s):
    r = rng.random()
    if r < 0.25:
        return move_text(rng, s)[0]
    if r < 0.35:
        return garbage(rng)
    if r < 0.45:
        f = fen(rng, s.board)
        s.reset_board(f)
        return "epd " + f
    word = rng.choice(["new", "undo", "show", "d", "moves", "eval", "e", "book", "bk", "help",
                       "easy", "hard", "post", "nopost", "force", "level", "st", "sd", "time",
                       "otim", "ht", "name", "perft", "save", "load", "test", "conf", "flatten",
                       "polybook", "hint", "remove", "white", "black", "draw", "result",
                       "ping", "warranty", "distribution", "eco", "bookup", "prefs", "tn",
                       "analyze", "exit", "playother", "memory", "setboard", ".", "?", "x"])
    if word in ("undo", "remove") and s.history:
        s.board = s.history.pop()
    # The console's own search does not read scripted input (no "?"): its time controls stay
    # short or are refused.
    args = {
        "level": lambda: rng.choice(["300 0:01 0", "fixed/0.02", "sd/2", "abc", "-5", "1 x y",
                                     "0 0 0", "fixed/0", "fixed/99999999999", "", "sd/abc"]),
        "st": lambda: rng.choice(["0.01", "0.02", "0.05", "abc", "-1", "0", "1e-9", ""]),
        "sd": lambda: rng.choice(["1", "2", "3", number(rng)]),
        "time": lambda: rng.choice(["5", "20", "abc", "-5", "0"]),
        "otim": lambda: number(rng),
        "ht": lambda: rng.choice(["1m", "64k", "8m", "0", "abc", "64mb", number(rng)] * 5 +
                                 ["100g"]),
        "memory": lambda: rng.choice(["8", "0", "abc", number(rng)] * 5 + ["100000"]),
        "perft": lambda: str(rng.randint(0, 3)),
        "name": lambda: garbage(rng)[:80],
        "save": lambda: rng.choice(["game.pgn", "", "no/such/dir/game.pgn"]),
        "load": lambda: rng.choice(["game.pgn", "missing.pgn", "Velk.log", ""]),
        "test": lambda: rng.choice(["missing.epd", "game.pgn", "/", ""]),
        "conf": lambda: rng.choice(["missing.yaml", "Velk.log", ""]),
        "flatten": lambda: number(rng),
        "polybook": lambda: rng.choice(["off", "missing.bin", "Velk.log", ""]),
        "eco": lambda: rng.choice(["missing.pgn", ""]),
        "bookup": lambda: rng.choice(["missing.pgn", ""]),
        "prefs": lambda: rng.choice(["missing.txt", ""]),
        "ping": lambda: number(rng),
        "setboard": lambda: fen(rng, s.board),
    }
    text = word
    if word in args and rng.random() < 0.9:
        text += " " + args[word]()
    if word == "new":
        s.reset_board()
    if word in ("new", "level", "time"):
        text += "\nst 0.02"  # "new" brings back five minutes for sixty moves
    return text


def xboard_line(rng, s):
    r = rng.random()
    if r < 0.25:
        m = move_text(rng, s)[0]
        return ("usermove " + m) if rng.random() < 0.5 else m
    if r < 0.33:
        return garbage(rng)
    if r < 0.43:
        f = fen(rng, s.board)
        s.reset_board(f)
        return "setboard " + f
    word = rng.choice(["new", "force", "playother", "white", "black", "level", "st", "sd",
                       "time", "otim", "?", "ping", "draw", "result", "hint", "bk", "undo",
                       "remove", "hard", "easy", "post", "nopost", "analyze", "exit", ".",
                       "name", "rating", "computer", "memory", "cores", "egtpath", "option",
                       "random", "accepted", "rejected", "protover", "ics", "pause", "resume",
                       "variant", "d", "moves", "eval", "book", "edit", "usermove", "xyzzy"])
    if word == "new":
        s.reset_board()
    if word == "undo" and s.history:
        s.board = s.history.pop()
    # Time controls stay short or are refused: a line the engine puts off during its search
    # (such as "black") keeps it from reading "?" until the search ends by itself.
    small = lambda: rng.choice(["abc", "-5", "0", "", "x:y", "0:99", "0.5", "2", "+3"])
    args = {
        "level": lambda: rng.choice(["40 0:02 0", "0 0:02 1", "120 1 0", "300 0:01 0",
                                     small() + " " + small() + " " + small()]),
        "st": lambda: rng.choice(["0.01", "0.02", "0.05", small()]),
        "sd": lambda: rng.choice(["1", "2", "3", number(rng)]),
        "time": lambda: rng.choice(["500", "3000", small()]),
        "otim": lambda: rng.choice(["500", "3000", number(rng)]),
        "ping": lambda: number(rng),
        "result": lambda: rng.choice(["1-0 {White wins}", "1/2-1/2", "*", garbage(rng)[:40]]),
        "name": lambda: garbage(rng)[:80],
        "rating": lambda: number(rng) + " " + number(rng),
        "memory": lambda: rng.choice(["8", "1", "0", "abc", number(rng)] * 5 + ["100000"]),
        "cores": lambda: number(rng),
        "egtpath": lambda: "gaviota missing/dir",
        "option": lambda: rng.choice(["Hash=8", "x=y", "=", ""]),
        "accepted": lambda: rng.choice(["san", "ping", "x"]),
        "rejected": lambda: rng.choice(["san", "ping", "x"]),
        "protover": lambda: rng.choice(["2", "1", "abc"]),
        "variant": lambda: rng.choice(["normal", "crazyhouse"]),
        "usermove": lambda: move_text(rng, s)[0],
    }
    text = word
    if word in args and rng.random() < 0.9:
        text += " " + args[word]()
    return text


def uci_line(rng, s):
    r = rng.random()
    if r < 0.1:
        return garbage(rng)
    if r < 0.2:
        f = fen(rng, s.board)
        if f in GOOD_FENS:
            s.reset_board(f)
            s.uci_start, s.uci_moves = f, []
        return "position fen " + f
    if r < 0.45:
        # The game so far plus one more move, as an interface sends it; a move the model does not
        # take is sent once and forgotten.
        m, legal = move_text(rng, s)
        head = "position fen " + s.uci_start if s.uci_start else "position startpos"
        line = head + " moves " + " ".join(s.uci_moves + [m])
        if legal:
            s.uci_moves.append(m)
        return line
    word = rng.choice(["uci", "isready", "ucinewgame", "setoption", "stop", "ponderhit",
                       "debug", "register", "xyzzy", "position"])
    if word in ("ucinewgame", "position"):
        s.reset_board()
        s.uci_start, s.uci_moves = None, []
    args = {
        "setoption": lambda: rng.choice([
            "name Hash value " + rng.choice(["8", "1", "0", "abc", number(rng)] * 5 + ["100000"]),
            "name Clear Hash", "name OwnBook value " + rng.choice(["true", "false", "x"]),
            "name Ponder value true", "name BookFile value missing.bin",
            "name BookFile value <empty>", "name GaviotaTbPath value missing",
            "name NoSuch value 3", "name", "", "value 3"]),
        "debug": lambda: rng.choice(["on", "off", ""]),
        "register": lambda: "later",
        "position": lambda: rng.choice(["startpos", "", "fen", "startpos moves",
                                        "moves e2e4", "startpos moves e2e4 e7e5 zz"]),
    }
    text = word
    if word in args:
        text += " " + args[word]()
    return text


def go_line(rng, front):
    if front != "uci":
        return "go"
    clock = lambda: rng.randint(1, 3000)
    return ("go " + rng.choice([
        lambda: "movetime %d" % rng.randint(1, 100),
        lambda: "depth %d" % rng.randint(1, 5),
        lambda: "nodes %d" % rng.randint(1, 20000),
        lambda: "wtime %d btime %d" % (clock(), clock()),
        lambda: "wtime %d btime %d winc 10 binc 10 movestogo 5" % (clock(), clock()),
        lambda: "infinite", lambda: "ponder movetime 50", lambda: "",
        lambda: "movetime abc", lambda: "depth", lambda: "wtime abc btime 100",
        lambda: "nodes 0", lambda: "depth 0", lambda: "movetime 0", lambda: "mate 0",
        lambda: "wtime -100 btime -100", lambda: "searchmoves e2e4 d2d4 depth 2",
        lambda: "mate 2", lambda: "depth 99999999999", lambda: "movetime 20 depth 1 nodes 5",
    ])()).rstrip()


# ---------------------------------------------------------------------------------------------
# The run.

def search(s, text, args):
    """Sends a "go" and waits for its move, asking for it at once when it takes long."""
    front = args.front_end
    if front != "uci":
        s.send("exit\n")  # a search, not analysis
    s.send(text + "\n")
    # Searches that only "stop" ends are stopped soon; the others get their time.
    bounded = not any(w in text for w in ("infinite", "ponder", "mate 2", "99999999999")) and \
        text != "go"
    if s.drain("move", args.move_wait if bounded else 0.3):
        return "move"
    s.send({"console": "?\n", "xboard": "?\n", "uci": "stop\n"}[front])
    if s.drain("move", args.move_wait):
        return "move"
    # At the console a finished game has nothing to search: the engine must still answer.
    if front == "console":
        s.send("ping 4242\n")
        if s.drain("pong 4242", args.move_wait):
            return "nothing to search"
    if not s.ended:  # an ended run is judged by its exit
        raise ProtocolError("'%s' ended in no move" % text)


def session(args, index, rng, env, stats):
    work = tempfile.mkdtemp(prefix="velk-fuzz-")
    run = Run(args.velk, work, env)
    s = Session(args.front_end, run, rng)
    failure = None
    try:
        s.send({"console": "", "xboard": "xboard\nprotover 2\n", "uci": "uci\n"}[args.front_end])
        if args.front_end != "uci":
            s.send("st 0.02\n")
        for _ in range(args.lines):
            if s.ended:
                break
            if rng.random() < 0.04:
                stats["go"] += 1
                stats["nothing"] += search(s, go_line(rng, args.front_end), args) != "move"
                continue
            line = {"console": console_line, "xboard": xboard_line,
                    "uci": uci_line}[args.front_end](rng, s)
            if args.front_end != "uci" and line.startswith("edit"):
                # The edit sub-language reads lines until ".": a few random ones first.
                line += "\n" + "\n".join(rng.choice(["Ke1", "Ke8", "c", "Qd4", "Pa7", "x",
                                                     garbage(rng)[:20], "#"])
                                          for _ in range(rng.randint(0, 6))) + "\n."
            s.send(line + "\n")
            stats["lines"] += 1
        if not s.ended:
            s.send("quit\n")
        try:
            run.proc.wait(timeout=args.move_wait * 2)
        except subprocess.TimeoutExpired:
            raise ProtocolError("no exit after quit")
        s.drain(timeout=1)
        code = run.proc.returncode
        sanitizer = [l for l in run.err if "Sanitizer" in l or "runtime error" in l]
        if sanitizer:
            raise ProtocolError("sanitizer report:\n" + "".join(run.err[-60:]))
        if code != 0:
            raise ProtocolError("exit status %d" % code)
    except ProtocolError as e:
        failure = str(e)
    finally:
        if run.proc.poll() is None:
            run.proc.kill()
            run.proc.wait()
        shutil.rmtree(work, ignore_errors=True)
        if args.keep_input:
            name = os.path.join(args.keep_input, "%s-%d-%d.txt" % (args.front_end, args.seed, index))
            with open(name, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write("".join(s.transcript))
    if failure:
        return "session %d: %s\nlast input:\n%s\nlast output:\n%s\nstderr:\n%s" % (
            index, failure, "\n".join(s.sent), "\n".join(run.tail[-30:]),
            "".join(run.err[-20:]))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--velk", required=True)
    parser.add_argument("--front-end", choices=["console", "xboard", "uci"], required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sessions", type=int, default=8)
    parser.add_argument("--lines", type=int, default=400, help="lines per session")
    parser.add_argument("--move-wait", type=float, default=10.0,
                        help="seconds a search may take before it is asked for its move")
    parser.add_argument("--budget", type=float, default=45.0,
                        help="seconds for the whole run; no session starts after it")
    parser.add_argument("--keep-input", metavar="DIR",
                        help="write each session's input to DIR, to replay it by hand")
    args = parser.parse_args()
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    stats = {"lines": 0, "go": 0, "nothing": 0}
    began = time.monotonic()
    failures = []
    for i in range(args.sessions):
        if time.monotonic() - began > args.budget:
            break
        rng = random.Random("%s/%d/%d" % (args.front_end, args.seed, i))
        failure = session(args, i, rng, env, stats)
        if failure:
            failures.append(failure)
    print("%s: %d lines, %d searches (%d with nothing to search) in %.1f s, seed %d" % (
        args.front_end, stats["lines"], stats["go"], stats["nothing"], time.monotonic() - began,
        args.seed))
    for f in failures:
        print("FAILED " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
