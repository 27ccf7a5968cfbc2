#!/usr/bin/env python3
"""A tiny XBoard / UCI engine on the strict client's rules core, for the client's self-test: it
plays the first legal move (a mate or a capture when there is one), posts one thinking line per
move, and can be told to break one protocol rule.

  fake_engine.py xboard|uci [--fault NAME]

Faults (each should fire the strict client's check of the same or the named kind):
  early-done   XBoard: "feature done=1" on "xboard", the real features after protover (handshake)
  banner       a line of text before anything else (noise)
  bad-pong     pong with a wrong number (sync)
  illegal      every third move is one of the opponent's moves (move-legal)
  long         XBoard moves written "e2xe4" style (move-format)
  black-dots   PVs start "1. .." for a Black first move (pv, pv-numbers)
  bad-pv       PVs hold a move that is not legal (pv)
  false-claim  claims "1-0 {White mates}" after its first move (result)
  bad-info     UCI: "info depth x" (thinking)
  bad-option   UCI: a spin option with its default above max (options)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Game, MoveError, Position  # noqa: E402


class Fake:
    def __init__(self, protocol, fault):
        self.uci, self.fault = protocol == "uci", fault
        self.game = Game(Position.from_fen(START_FEN))
        self.force, self.moves_made = False, 0
        if fault == "banner":
            self.out("Fake engine 1.0 starting")

    def out(self, text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    def choose(self):
        pos = self.game.pos
        legal = pos.legal_moves()
        for m in legal:
            if not pos.apply(m).has_legal_move():
                return m
        captures = [m for m in legal if pos.board[m[1]] != "."]
        return (captures or legal)[0]

    def pv_text(self, pos, move):
        san = pos.san(move)
        if self.fault == "bad-pv":
            return san + " Ke4"
        if self.uci:
            return pos.coord(move)
        if pos.white:
            return f"{pos.fullmove}. {san}"
        dots = ". .." if self.fault == "black-dots" else "..."
        return f"{pos.fullmove}{dots} {san}"

    def think_and_move(self):
        # A UCI engine answers every search; an XBoard engine does not move after the game end.
        if not self.game.pos.has_legal_move() or (not self.uci and self.game.outcome()):
            if self.uci:
                self.out("bestmove 0000")
            return
        pos = self.game.pos
        m = self.choose()
        self.moves_made += 1
        if self.uci:
            info = "x" if self.fault == "bad-info" else "1"
            self.out(f"info depth {info} score cp 10 time 0 nodes 5 pv {self.pv_text(pos, m)}")
        else:
            self.out(f"1 10 0 5 {self.pv_text(pos, m)}")
        text = pos.coord(m)
        if self.fault == "illegal" and self.moves_made % 3 == 0:
            theirs = Position(pos.board, not pos.white, "", None, 0, 1).legal_moves()
            text = pos.coord(theirs[0]) if theirs else "a1a1"
        elif self.fault == "long" and not self.uci:
            text = text[:2] + ("x" if pos.board[m[1]] != "." else "-") + text[2:]
        self.game.push(m)
        if self.uci:
            reply = ""
            if self.game.pos.has_legal_move():
                reply = " ponder " + self.game.pos.coord(self.choose())
            self.out(f"bestmove {text}{reply}")
            return
        self.out(f"move {text}")
        if self.fault == "false-claim" and self.moves_made == 1:
            self.out("1-0 {White mates}")
        out = self.game.outcome()
        if out:
            self.out(f"{out[0]} {{{out[1]}}}")

    def set_position(self, fen, moves):
        self.game = Game(Position.from_fen(fen))
        for c in moves:
            self.game.push(self.game.pos.parse_move(c)[0])

    def xboard(self, line):
        word, _, rest = line.partition(" ")
        if word == "xboard" and self.fault == "early-done":
            self.out("feature done=1")
        elif word == "protover":
            self.out('feature myname="fake" ping=1 setboard=1 usermove=1 san=0 analyze=1 '
                     'colors=0 sigint=0 done=1')
        elif word == "ping":
            n = int(rest) + (1 if self.fault == "bad-pong" else 0)
            self.out(f"pong {n}")
        elif word == "new":
            self.set_position(START_FEN, [])
            self.force = False
        elif word == "force":
            self.force = True
        elif word == "setboard":
            self.set_position(rest, [])
        elif word == "go":
            self.force = False
            self.think_and_move()
        elif word == "usermove":
            try:
                self.game.push(self.game.pos.parse_move(rest)[0])
            except MoveError:
                self.out(f"Illegal move: {rest}")
                return
            if not self.force:
                self.think_and_move()
        elif word == "analyze":
            pos = self.game.pos
            if pos.has_legal_move():
                self.out(f"1 10 0 5 {self.pv_text(pos, self.choose())}")

    def uci_command(self, line):
        parts = line.split()
        if parts[0] == "uci":
            self.out("id name fake")
            self.out("id author nobody")
            self.out("option name Ponder type check default false")
            if self.fault == "bad-option":
                self.out("option name Hash type spin default 64 min 1 max 32")
            self.out("uciok")
        elif parts[0] == "isready":
            self.out("readyok")
        elif parts[0] == "position":
            fen = START_FEN if parts[1] == "startpos" else " ".join(parts[2:8])
            moves = parts[parts.index("moves") + 1:] if "moves" in parts else []
            self.set_position(fen, moves)
        elif parts[0] == "go" and "ponder" not in parts and "infinite" not in parts:
            self.think_and_move()
        elif parts[0] in ("stop", "ponderhit"):
            self.think_and_move()

    def run(self):
        for raw in sys.stdin:
            line = raw.strip()
            if not line:
                continue
            if line == "quit":
                return
            (self.uci_command if self.uci else self.xboard)(line)


if __name__ == "__main__":
    args = sys.argv[1:]
    fault = args[args.index("--fault") + 1] if "--fault" in args else ""
    Fake(args[0] if args else "xboard", fault).run()
