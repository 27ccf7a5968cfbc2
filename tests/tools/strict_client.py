#!/usr/bin/env python3
"""A strict XBoard / UCI client: plays or analyses with an engine and reports every breach of the
protocol documents, the way a strict client library or a tester would see it.

  selftest   the rules core against tests/data/perft.epd, plus SAN, coordinate and game-end cases
  xboard     handshake (negotiation ends at the FIRST "feature ... done=1"; ping, setboard,
             usermove and analyze must be declared before it), then --games games
  uci        uci/uciok, options, isready/readyok, then --games games (go with clocks, go ponder,
             ponderhit/stop)
  analyze    XBoard "analyze" or UCI "go infinite" on each --fen for --seconds
  checks     list the checks

Games are played against a built-in opponent: --opponent random (default: random legal moves after
a random think of --opponent-delay seconds, so the engine's pondering runs and mostly misses) or
--opponent self (a second process of the same engine, both pondering with --ponder).

Every violation prints one line "VIOLATION [check] where: what" (the first of each check with the
last lines of the dialogue); the exit status is 1 when any check that is not listed in
--expect-fail fired. A listed check still runs and prints "expected [check] ...", so the list is
what is known to fail today.

Soak, e.g.:
  tests/tools/strict_client.py xboard --engine build/velk --games 200 --tc 3+0.05 --ponder --jobs 4
"""
import argparse
import collections
import concurrent.futures
import contextlib
import io
import os
import queue
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, FenError, Game, MoveError, Position, perft  # noqa: E402

CHECKS = {
    "handshake": "XBoard: ping, setboard, usermove, analyze declared before the first done=1, "
    "feature lines well-formed and none after it; UCI: id name, id author, uciok",
    "options": "UCI option lines well-formed (type, default, min <= default <= max, combo vars)",
    "noise": "standard output holds only protocol lines (and '#' comments under XBoard)",
    "sync": "every XBoard ping answered by its pong, in order; every UCI isready by readyok",
    "ping-in-search": "XBoard: a ping sent while the engine is on move is answered after its move",
    "reply": "the engine answers in time (move, pong, readyok, bestmove) and does not exit",
    "move-legal": "every XBoard move and UCI bestmove / ponder move is legal on the client's board",
    "move-turn": "moves only when the engine is on move: not for the opponent, in force mode, "
    "while pondering, or after the game end",
    "move-format": "XBoard move text is coordinate notation (e2e4, e7e8q) or SAN",
    "thinking": "thinking / info lines well-formed (integer fields, known info keywords, no info "
    "outside a search)",
    "pv": "every PV parses move by move from the board the engine was given",
    "pv-stale": "no line of an earlier search after the client's move or 'new' (its moves fit the "
    "previous board only)",
    "pv-numbers": "XBoard PV move numbers ('N.' before White's move, 'N...' before Black's) match "
    "the board",
    "san": "SAN in standard form (disambiguation, 'x', '=Q', '+' and '#')",
    "result": "the engine's result claims agree with the client's game end",
    "error": "no 'Illegal move' or 'Error' answer to the client's well-formed commands",
    "ponder": "UCI: a Ponder option, no bestmove during go ponder before ponderhit or stop",
    "analysis": "analysis posts lines, its depth never goes back, the last line has a PV that "
    "parses, the line count stays within --max-lines",
    "time": "the engine stays within its clock (or st) plus --time-grace",
}

REQUIRED_XBOARD_FEATURES = ("ping", "setboard", "usermove", "analyze")
STRING_FEATURES = {"myname", "variants", "egt", "option"}
NUMBER_FEATURES = {
    "ping", "setboard", "playother", "san", "usermove", "time", "draw", "sigint", "sigterm",
    "reuse", "analyze", "colors", "ics", "name", "pause", "nps", "debug", "memory", "smp",
    "exclude", "setscore", "highlight", "done",
}  # fmt: skip
XBOARD_ENGINE_COMMANDS = (
    "telluser", "tellusererror", "tellopponent", "tellothers", "tellall", "tellics",
    "tellicsnoalias", "askuser", "hint:", "offer draw", "highlight",
)  # fmt: skip
RESULT_LINE = re.compile(r"^(1-0|0-1|1/2-1/2|\*)\s*(\{[^}]*\})?\s*$")
MOVE_NUMBER = re.compile(r"^(\d+)(\.\.\.|\.)(.*)$")
INT = re.compile(r"^-?\d+$")
UINT = re.compile(r"^\d+$")


class GameOver(Exception):
    """Ends the game at once (an engine that must be restarted is marked dead first)."""

    def __init__(self, result, reason):
        super().__init__(result, reason)
        self.result, self.reason = result, reason


def loss_for(white):
    return "0-1" if white else "1-0"


# ---------------------------------------------------------------------------------------------
# Reporting


class Report:
    def __init__(self, expected, tag="", show=10, context=8):
        self.expected = set(expected)
        self.tag, self.show, self.context = tag, show, context
        self.counts = collections.Counter()
        self.stats = collections.Counter()
        self.where = ""

    def violation(self, check, who, text, transcript=None):
        assert check in CHECKS, check
        self.counts[check] += 1
        n = self.counts[check]
        if n > self.show and check != "analysis":  # analysis reports are summaries
            if n == self.show + 1:
                self.out(f"... further [{check}] reports are only counted")
            return
        label = "expected" if check in self.expected else "VIOLATION"
        where = " ".join(x for x in (self.tag.strip(), self.where, who) if x)
        lines = [f"{label} [{check}] {where}: {text}"]
        if n == 1 and transcript and self.context:
            lines += ["      " + line for line in list(transcript)[-self.context:]]
        self.out("\n".join(lines))  # one write, so that parallel workers do not interleave

    def out(self, text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def summarize(counts, stats, expected, elapsed):
    print(f"strict client: {stats.get('games', 0)} games, {stats.get('plies', 0)} plies, "
          f"{stats.get('lines', 0)} thinking lines checked, {stats.get('pv_moves', 0)} PV moves "
          f"parsed in {elapsed:.1f} s")
    detail = ", ".join(f"{k} {v}" for k, v in sorted(stats.items())
                       if k not in ("games", "plies", "lines", "pv_moves"))
    if detail:
        print(f"  {detail}")
    failed = []
    for check in CHECKS:
        n = counts.get(check, 0)
        if check in expected:
            state = f"{n} (expected failure)" if n else "held (listed as expected failure)"
            print(f"  {check:15} {state}")
        elif n:
            print(f"  {check:15} {n} VIOLATIONS")
            failed.append(check)
    if failed:
        print(f"FAILED: {', '.join(failed)}")
        return 1
    print("OK: no violation outside the expected list")
    return 0


# ---------------------------------------------------------------------------------------------
# Engine process


class EngineProcess:
    """A child process in a fresh working directory; a thread puts every output line, with the
    time it was read, on the session's queue (None at end of output)."""

    def __init__(self, argv, name, events, log_dir=None):
        self.name = name
        self.cwd = tempfile.mkdtemp(prefix="strict-client-")
        self.transcript = collections.deque(maxlen=200)
        self.log = open(os.path.join(log_dir, f"{name}.log"), "a") if log_dir else None
        self.t0 = time.monotonic()
        try:
            self.proc = subprocess.Popen(
                argv, cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, bufsize=0,
            )  # fmt: skip
        except OSError:
            shutil.rmtree(self.cwd, ignore_errors=True)
            raise
        self.dead = False
        for stream, is_err in ((self.proc.stdout, False), (self.proc.stderr, True)):
            threading.Thread(target=self._read, args=(stream, is_err, events), daemon=True).start()

    def _read(self, stream, is_err, events):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            t = time.monotonic()
            if is_err:
                self.record("!", line, t)
            else:
                events.put((self, t, line))
        if not is_err:
            events.put((self, time.monotonic(), None))

    def record(self, mark, text, t=None):
        stamp = f"{(t or time.monotonic()) - self.t0:9.3f} {mark} {text}"
        self.transcript.append(stamp)
        if self.log:
            self.log.write(stamp + "\n")

    def send(self, text):
        t = time.monotonic()
        self.record(">", text, t)
        if self.dead:
            return t
        try:
            self.proc.stdin.write((text + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            self.dead = True
        return t

    def close(self, quit_command="quit"):
        if self.proc.poll() is None:
            self.send(quit_command)
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.log:
            self.log.close()
        shutil.rmtree(self.cwd, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Parsing moves and principal variations against a board


class PvParser:
    """Parses PVs move by move; results are cached by position and text, since successive lines
    share their beginnings (and an analysis flood repeats them)."""

    def __init__(self):
        self.cache = {}

    def step(self, pos, token):
        # The move number is part of the key: a PV reaching a board seen before at another move
        # (a perpetual check) is numbered from where it stands now.
        key = ("".join(pos.board), pos.white, pos.castling, pos.ep, pos.fullmove, token)
        hit = self.cache.get(key)
        if hit is None:
            try:
                move, form = pos.parse_move(token)
                hit = (move, form, pos.apply(move), None)
            except MoveError as e:
                hit = (None, None, None, str(e))
            if len(self.cache) > 200000:
                self.cache.clear()
            self.cache[key] = hit
        return hit

    def xboard_pv(self, pos, tokens):
        """(problems, number of moves) for an XBoard PV: SAN or coordinate moves, optionally
        preceded by move numbers."""
        problems, moves = [], 0
        for tok in tokens:
            num = MOVE_NUMBER.match(tok)
            if num:
                n, dots, rest = int(num.group(1)), num.group(2), num.group(3)
                want = f"{pos.fullmove}{'.' if pos.white else '...'}"
                if f"{n}{dots}" != want:
                    problems.append(
                        ("pv-numbers", f"'{tok}' stands before move {moves + 1}, the board "
                                       f"needs {want}")
                    )
                if not rest:
                    continue
                tok = rest
            move, form, after, err = self.step(pos, tok)
            if err:
                problems.append(("pv", f"move {moves + 1}: {err}"))
                break
            if form == "loose":
                problems.append(("san", f"'{tok}' is written '{pos.san(move)}' in SAN"))
            pos, moves = after, moves + 1
        return problems, moves

    def misfit(self, pos, moves):
        """Whether the moves (numbers removed) fail to parse from pos."""
        for tok in moves:
            _, _, pos, err = self.step(pos, tok)
            if err:
                return True
        return False

    def uci_pv(self, pos, tokens):
        problems, moves = [], 0
        for tok in tokens:
            move, form, after, err = self.step(pos, tok)
            if not err and form != "coord":
                err = f"'{tok}' is not a coordinate move"
            if err:
                problems.append(("pv", f"move {moves + 1}: {err}"))
                break
            pos, moves = after, moves + 1
        return problems, moves


def merge_problems(problems):
    """One report per check and line."""
    merged = {}
    for check, text in problems:
        merged[check] = merged[check] + "; " + text if check in merged else text
    return merged.items()


def check_ints(fields, signed_first=None):
    """Names of fields that are not integers (signed_first: index of a field that may be < 0)."""
    return [
        f for i, f in enumerate(fields) if not (INT if i == signed_first else UINT).match(f)
    ]


# ---------------------------------------------------------------------------------------------
# Time controls


class TimeControl:
    def __init__(self, tc=None, st=None):
        self.st = st
        self.base, self.inc = 0.0, 0.0
        if tc:
            base, _, inc = tc.partition("+")
            if ":" in base:
                m, s = base.split(":")
                self.base = 60 * float(m) + float(s)
            else:
                self.base = float(base)
            self.inc = float(inc or 0)

    def xboard_command(self):
        if self.st:
            return f"st {self.st:g}"
        secs = int(round(self.base))
        inc = f"{self.inc:.3f}".rstrip("0").rstrip(".")
        return f"level 0 {secs // 60}:{secs % 60:02d} {inc}"

    def limit(self, remaining):
        """How long to wait for a move before the engine counts as not answering."""
        return (self.st if self.st else max(remaining, 0) + self.inc) + 5.0


# ---------------------------------------------------------------------------------------------
# Engines


class Engine:
    """What both protocols share: the process, the session's event pump and the client's view of
    the board the engine holds."""

    def __init__(self, session, argv, name):
        self.session, self.name = session, name
        self.proc = EngineProcess(argv, name, session.events, session.log_dir)
        self.board = Position.from_fen(START_FEN)
        self.dead = False

    def send(self, text):
        return self.proc.send(text)

    def violation(self, check, text):
        self.session.report.violation(check, self.name, text, self.proc.transcript)

    def on_eof(self, t):
        if not self.dead:
            self.dead = True
            code = self.proc.proc.poll()
            self.violation("reply", f"the engine closed its output (exit status {code})")

    def close(self):
        self.proc.close()


class XBoardEngine(Engine):
    def __init__(self, session, argv, name, ponder, style):
        super().__init__(session, argv, name)
        self.ponder, self.style = ponder, style
        self.features = {}
        # negotiating: until the first done=1; after: the rest of the handshake; late: features
        # after done=1 are still taken (when the handshake check is expected to fail); ready.
        self.phase = "negotiating"
        self.done = False
        self.done_wait = 5.0
        self.pings = collections.deque()  # (number, moves that must have come before its pong)
        self.moves_received = 0
        self.ping_count = 0
        self.prev_board, self.prev_move, self.prev_t = None, None, 0.0
        self.awaiting = False  # the engine is on move
        self.force = True
        self.pending = None  # (move, time)
        self.bad_move = False
        self.claims = []  # (result, comment, plies known)
        self.known = 0  # game plies the engine has been told or has played
        self.game_over = False
        self.analysis = None
        self.commands_sent = collections.deque(maxlen=20)

    # ---- output

    def handle(self, t, line):
        self.proc.record("<", "<end of output>" if line is None else line, t)
        if line is None:
            return self.on_eof(t)
        s = line.strip()
        if not s or s.startswith("#"):
            return
        word = s.split()[0]
        if word == "feature":
            return self.on_feature(s)
        if word == "pong":
            return self.on_pong(s)
        if word == "move":
            return self.on_move(t, s[4:].strip())
        if RESULT_LINE.match(s) or s == "resign":
            return self.on_claim(s)
        if s[0].isdigit():
            return self.on_thinking(t, line)
        if s.startswith("Illegal move") or s.startswith("Error"):
            recent = "; ".join(self.commands_sent)
            return self.violation("error", f"'{s}' (recent commands: {recent})")
        if s.startswith(XBOARD_ENGINE_COMMANDS):
            return
        self.violation("noise", f"not a protocol line: {line!r}")

    def on_feature(self, s):
        body = s[len("feature"):]
        pairs = re.findall(r'\s*([A-Za-z_]\w*)=("[^"]*"|[^\s"]+)', body)
        if re.sub(r'\s*[A-Za-z_]\w*=("[^"]*"|[^\s"]+)', "", body).strip() or not pairs:
            self.violation("handshake", f"malformed feature line: {s!r}")
        if self.phase != "negotiating":
            self.violation("handshake", f"feature line after the first done=1: {s!r}")
            if self.phase != "late":
                return
        for name, value in pairs:
            quoted = value.startswith('"')
            if name in STRING_FEATURES or name in NUMBER_FEATURES:
                if (name in STRING_FEATURES) != quoted or (not quoted and not UINT.match(value)):
                    self.violation("handshake", f"feature {name}={value} has the wrong type")
                    self.send(f"rejected {name}")
                    continue
                self.features[name] = value.strip('"') if quoted else int(value)
                self.send(f"accepted {name}")
            else:
                self.send(f"rejected {name}")
            if name == "done" and not quoted:
                if int(value) == 1:
                    if self.phase == "negotiating":
                        self.phase = "after"
                    self.done = True
                else:
                    self.done_wait = 60.0

    def on_pong(self, s):
        parts = s.split()
        if len(parts) != 2 or not UINT.match(parts[1]):
            return self.violation("sync", f"malformed pong: {s!r}")
        n = int(parts[1])
        if not self.pings or self.pings[0][0] != n:
            want = self.pings[0][0] if self.pings else "none"
            self.violation("sync", f"'{s}' does not answer the oldest ping ({want})")
            # Take it as the answer to the pings up to its number (or to the oldest), so that one
            # wrong answer is one report rather than a wait for a pong that never comes.
            if not self.pings:
                return
            if any(p == n for p, _ in self.pings):
                while self.pings[0][0] != n:
                    self.pings.popleft()
        _, need = self.pings.popleft()
        if self.moves_received < need:
            self.violation("ping-in-search", f"'{s}' came before the move; the ping was sent "
                                             f"while the engine was on move")

    def on_move(self, t, text):
        if not self.awaiting:
            why = ("after the game end" if self.game_over
                   else "in analysis" if self.analysis is not None
                   else "in force mode" if self.force else "while the opponent is on move")
            # A tester forfeits it; the game ends at the engine's next turn.
            self.bad_move = self.bad_move or not self.game_over
            return self.violation("move-turn", f"'move {text}' {why} ({self.board.fen()})")
        self.awaiting = False
        self.moves_received += 1
        try:
            move, form = self.board.parse_move(text)
        except MoveError as e:
            self.bad_move = True
            return self.violation("move-legal", f"'move {text}': {e} in {self.board.fen()}")
        if form == "loose":
            self.violation("move-format", f"'move {text}' is neither coordinate notation nor SAN "
                                          f"(SAN: {self.board.san(move)}, coordinate: "
                                          f"{self.board.coord(move)})")
        self.pending = (move, t)
        self.prev_board, self.prev_move, self.prev_t = self.board, f"its own 'move {text}'", t
        self.board = self.board.apply(move)
        self.known += 1

    def on_thinking(self, t, line):
        self.session.report.stats["lines"] += 1
        if "\t" in line:
            head, _, rest = line.partition("\t")
            head, pv = head.split(), rest.split()
            if not 4 <= len(head) <= 7:
                self.violation("thinking", f"{len(head)} fields before the tab: {line!r}")
        else:
            parts = line.split()
            head, pv = parts[:4], parts[4:]
        if len(head) < 4:
            return self.violation("thinking", f"fewer than 4 fields (ply score time nodes): "
                                              f"{line!r}")
        bad = check_ints(head, signed_first=1)
        if bad:
            self.violation("thinking", f"fields {bad} are not integers: {line!r}")
        problems, n = self.session.pv.xboard_pv(self.board, pv)
        self.session.report.stats["pv_moves"] += n
        pv_moves = [m for m in pv if not MOVE_NUMBER.match(m) and m.strip(".")]
        if self.prev_move is not None and self.session.pv.misfit(self.board, pv_moves):
            if not self.session.pv.misfit(self.prev_board, pv_moves):
                # Its numbers and notation were meant for that board: one report, as stale.
                late = 1000 * (t - self.prev_t)
                problems = [("pv-stale", f"its moves fit the board before {self.prev_move}, "
                                         f"{late:.0f} ms earlier")]
                lo = max([0] + [b for b in (1, 10, 100, 1000) if late >= b])
                self.session.report.stats[f"stale {lo}-{lo * 10 or 1} ms"] += 1
        for check, text in merge_problems(problems):
            self.violation(check, f"{text}: {line.strip()!r} on {self.board.fen()}")
        if self.analysis is not None:
            self.analysis.line(head, pv, problems, n)

    def on_claim(self, s):
        if s == "resign":
            result, comment = None, "resign"
        else:
            m = RESULT_LINE.match(s)
            result, comment = m.group(1), m.group(2)
            if not comment:
                self.violation("result", f"result without a {{comment}}: {s!r}")
        self.claims.append((result, s, self.known))

    # ---- commands

    def cmd(self, text):
        self.commands_sent.append(text)
        return self.send(text)

    def ping(self, after_move=False):
        self.ping_count += 1
        self.pings.append((self.ping_count, self.moves_received + (1 if after_move else 0)))
        self.cmd(f"ping {self.ping_count}")

    def sync(self, timeout=5.0):
        """A fresh ping, then wait until every ping sent so far is answered: all output the
        engine wrote before it has then been judged (no-op without the ping feature)."""
        if self.dead or not self.features.get("ping"):
            return
        self.ping()
        if not self.session.pump(lambda: not self.pings or self.dead, timeout):
            self.violation("reply", f"no pong {self.pings[0][0]} within {timeout:.0f} s")
            self.pings.clear()

    def usermove_text(self, move):
        text = self.board.san(move) if self.features.get("san") else self.board.coord(move)
        return ("usermove " if self.features.get("usermove") else "") + text

    def send_move(self, move):
        text = self.usermove_text(move)
        self.prev_t = self.cmd(text)
        self.prev_board, self.prev_move = self.board, f"'{text}'"
        self.board = self.board.apply(move)
        self.known += 1

    def setboard(self, pos):
        self.prev_t = self.cmd("setboard " + pos.fen())
        self.prev_board, self.prev_move = self.board, "'setboard'"
        self.board = pos

    def handshake(self, lenient):
        self.cmd("xboard")
        self.cmd("protover 2")
        start = time.monotonic()
        self.session.pump(lambda: self.done or self.dead or self.done_wait > 5.0, 5.0)
        if self.done_wait > 5.0:  # done=0: the engine asked for more time
            self.session.pump(lambda: self.done or self.dead, start + 60.0 - time.monotonic())
        if self.dead:
            return False
        if not self.done:
            self.violation("handshake", "no 'feature ... done=1' after protover 2")
        missing = [f for f in REQUIRED_XBOARD_FEATURES if self.features.get(f) != 1]
        if missing:
            self.violation("handshake", f"the features before the first done=1 lack "
                                        f"{', '.join(missing)} (seen: {' '.join(self.features)})")
            if lenient:
                self.phase = "late"
                self.session.pump(lambda: self.dead, 1.0)
                missing = [f for f in REQUIRED_XBOARD_FEATURES if self.features.get(f) != 1]
        self.phase = "ready"
        if missing:
            self.session.report.out(f"{self.name}: cannot go on without {', '.join(missing)}")
            return False
        self.sync()
        return not self.dead

    # ---- game

    def start_game(self, game, white, tc, gid):
        self.color, self.tc = white, tc
        self.claims, self.game_over, self.awaiting, self.pending = [], False, False, None
        self.bad_move = False
        # Alternate styles per pair of games, so that each style meets both colours.
        self.game_style = self.style if self.style != "mixed" else ("plain", "force")[gid // 2 % 2]
        self.prev_t = self.cmd("new")
        self.prev_board, self.prev_move = self.board, "'new'"
        self.board, self.known, self.force = Position.from_fen(START_FEN), 0, False
        if self.features.get("name"):
            self.cmd("name strict-client")
        if game.start.fen() != START_FEN:
            self.cmd("force")
            self.force = True
            self.setboard(game.start)
        self.cmd(tc.xboard_command())
        self.cmd("post")
        self.cmd("hard" if self.ponder else "easy")
        self.sync()

    def clocks_to_engine(self, clocks, order=("time", "otim")):
        if self.features.get("time", 1):
            values = {"time": clocks[self.color], "otim": clocks[not self.color]}
            for name in order:
                self.cmd(f"{name} {max(0, int(values[name] * 100))}")

    def request_move(self, game, clocks):
        if self.bad_move:
            raise GameOver(loss_for(self.color), f"{self.name} moved out of turn")
        unsent = game.moves[self.known:]
        if self.game_style == "force":
            # The sequence xboard itself sends in engine-engine games.
            self.cmd("easy")
            self.ping()
            self.cmd("force")
            for m in unsent:
                self.send_move(m)
            self.cmd(self.tc.xboard_command())
            self.clocks_to_engine(clocks, ("otim", "time"))
            self.cmd("post")
            if self.ponder:
                self.cmd("hard")
            self.awaiting, self.force = True, False
            t0 = self.cmd("go")
        else:
            self.clocks_to_engine(clocks)
            if self.force or not unsent:
                for m in unsent:
                    self.send_move(m)
                self.awaiting, self.force = True, False
                t0 = self.cmd("go")
            else:
                self.awaiting = True
                for m in unsent:
                    self.send_move(m)
                t0 = self.prev_t
            if self.session.rng.random() < 0.15 and self.features.get("ping"):
                self.ping(after_move=True)
        limit = self.tc.limit(clocks[self.color])
        self.session.pump(
            lambda: self.pending or self.dead or self.bad_move or self.session.claims_pending(),
            limit,
        )
        if self.dead:
            raise GameOver(loss_for(self.color), f"{self.name} exited")
        if self.bad_move:
            raise GameOver(loss_for(self.color), f"{self.name} played an illegal move")
        if self.pending:
            move, t = self.pending
            self.pending = None
            return move, t - t0
        if self.session.claims_pending():
            return None, 0.0
        self.violation("reply", f"no move within {limit:.1f} s")
        self.dead = True  # restarted before the next game
        raise GameOver(loss_for(self.color), f"{self.name} did not move")

    def after_own_move(self, game, clocks):
        pass

    def end_game(self, game, result, reason):
        self.game_over, self.awaiting = True, False
        if not self.dead:
            self.cmd(f"result {result} {{{reason}}}")


class UciEngine(Engine):
    def __init__(self, session, argv, name, ponder):
        super().__init__(session, argv, name)
        self.ponder = ponder
        self.ids, self.options = {}, {}
        self.uciok = False
        self.ready_wanted = 0
        self.searching = False
        self.search_board = None
        self.pondering = None  # (plies known, ponder move) during go ponder
        self.stop_sent = False
        self.best = None  # (move, ponder move, time)
        self.ponder_move = None  # of the last bestmove
        self.analysis = None
        self.color, self.tc = True, TimeControl()

    def handle(self, t, line):
        self.proc.record("<", "<end of output>" if line is None else line, t)
        if line is None:
            return self.on_eof(t)
        s = line.strip()
        if not s:
            return
        parts = s.split()
        word = parts[0]
        if word == "id" and len(parts) >= 3 and parts[1] in ("name", "author"):
            self.ids[parts[1]] = " ".join(parts[2:])
        elif word == "option":
            self.on_option(s, parts)
        elif word == "uciok":
            self.uciok = True
        elif word == "readyok":
            if self.ready_wanted <= 0:
                self.violation("sync", "readyok without isready")
            self.ready_wanted -= 1
        elif word == "bestmove":
            self.on_bestmove(t, parts)
        elif word == "info":
            self.on_info(s, parts)
        elif word in ("copyprotection", "registration"):
            pass
        else:
            self.violation("noise", f"not a UCI line: {line!r}")

    def on_option(self, s, parts):
        if "name" not in parts or "type" not in parts or parts[1] != "name":
            return self.violation("options", f"malformed option line: {s!r}")
        ti = parts.index("type")
        name = " ".join(parts[2:ti])
        if not name or ti + 1 >= len(parts):
            return self.violation("options", f"option without name or type: {s!r}")
        kind, rest = parts[ti + 1], parts[ti + 2:]
        fields, key = collections.defaultdict(list), None
        for tok in rest:
            if tok in ("default", "min", "max", "var"):
                key = tok
                fields[key].append([])
            elif key is None:
                return self.violation("options", f"'{tok}' outside default/min/max/var: {s!r}")
            else:
                fields[key][-1].append(tok)
        values = {k: [" ".join(v) for v in vs] for k, vs in fields.items()}
        problems = []
        for k in ("default", "min", "max"):
            if len(values.get(k, [])) > 1:
                problems.append(f"{k} given twice")
        default = values.get("default", [None])[0]
        if kind == "check":
            if default not in ("true", "false"):
                problems.append(f"check default {default!r} is not true/false")
        elif kind == "spin":
            nums = {k: values.get(k, [None])[0] for k in ("default", "min", "max")}
            if any(v is None or not INT.match(v) for v in nums.values()):
                problems.append(f"spin needs integer default, min and max: {nums}")
            elif not int(nums["min"]) <= int(nums["default"]) <= int(nums["max"]):
                problems.append(f"default {nums['default']} outside [{nums['min']}, "
                                f"{nums['max']}]")
        elif kind == "combo":
            if default is None or default not in values.get("var", []):
                problems.append(f"combo default {default!r} is not one of its vars")
        elif kind == "button":
            if fields:
                problems.append("a button takes no default/min/max/var")
        elif kind == "string":
            if default is None:
                problems.append("string option without default (use <empty>)")
        else:
            problems.append(f"unknown type {kind!r}")
        if kind != "spin" and ("min" in values or "max" in values):
            problems.append("min/max on a non-spin option")
        if kind != "combo" and "var" in values:
            problems.append("var on a non-combo option")
        for p in problems:
            self.violation("options", f"{p}: {s!r}")
        self.options[name.lower()] = (name, kind, default)

    def on_bestmove(self, t, parts):
        if not self.searching:
            return self.violation("move-turn", f"'{' '.join(parts)}' without a running search")
        if self.pondering and not self.stop_sent:
            self.violation("ponder", f"'{' '.join(parts)}' during go ponder before ponderhit or "
                                     f"stop")
        self.searching = False
        board = self.search_board
        ok = len(parts) in (2, 4) and (len(parts) == 2 or parts[2] == "ponder")
        if not ok:
            self.violation("move-format", f"malformed bestmove line: {' '.join(parts)!r}")
        move = ponder_move = None
        try:
            move, form = board.parse_move(parts[1]) if len(parts) > 1 else (None, None)
            if move and form != "coord":
                self.violation("move-format", f"bestmove {parts[1]} is not a coordinate move")
        except MoveError as e:
            self.violation("move-legal", f"'bestmove {parts[1]}': {e} in {board.fen()}")
            move = None
        if move and len(parts) == 4:
            after = board.apply(move)
            try:
                ponder_move, form = after.parse_move(parts[3])
                if form != "coord":
                    self.violation("move-format", f"ponder {parts[3]} is not a coordinate move")
            except MoveError as e:
                self.violation("move-legal", f"ponder move {parts[3]}: {e} in {after.fen()}")
        self.best = (move, ponder_move, t)

    def on_info(self, s, parts):
        self.session.report.stats["lines"] += 1
        if len(parts) > 1 and parts[1] == "string":
            return
        if not self.searching:
            self.violation("thinking", f"info outside a search: {s!r}")
        board = self.search_board or self.board
        keys_int = {"depth", "seldepth", "time", "nodes", "multipv", "currmovenumber",
                    "hashfull", "nps", "tbhits", "sbhits", "cpuload"}
        seen, pv, problems, i = set(), None, [], 1
        depth = None
        while i < len(parts):
            k = parts[i]
            if k in seen and k != "string":
                problems.append(f"'{k}' given twice")
            seen.add(k)
            if k in keys_int:
                if i + 1 >= len(parts) or not UINT.match(parts[i + 1]):
                    problems.append(f"'{k}' needs a non-negative integer")
                elif k == "depth":
                    depth = int(parts[i + 1])
                i += 2
            elif k == "score":
                j = i + 1
                if j + 1 < len(parts) and parts[j] in ("cp", "mate") and INT.match(parts[j + 1]):
                    j += 2
                    if j < len(parts) and parts[j] in ("lowerbound", "upperbound"):
                        j += 1
                else:
                    problems.append("score must be 'cp N' or 'mate N'")
                    j += 1
                i = j
            elif k in ("pv", "refutation", "currline", "currmove"):
                j = i + 1
                while j < len(parts) and parts[j] not in INFO_KEYWORDS:
                    j += 1
                tokens = parts[i + 1:j]
                if k == "currline" and tokens and UINT.match(tokens[0]):
                    tokens = tokens[1:]
                if k == "currmove" and len(tokens) != 1:
                    problems.append("currmove takes one move")
                if k in ("pv", "currmove"):
                    found, n = self.session.pv.uci_pv(board, tokens)
                    self.session.report.stats["pv_moves"] += n
                    for check, text in found:
                        self.violation(check, f"{k} {text}: {s!r} on {board.fen()}")
                    if k == "pv":
                        pv = (tokens, found)
                i = j
            elif k == "string":
                break
            else:
                problems.append(f"unknown keyword '{k}'")
                i += 1
        for p in problems:
            self.violation("thinking", f"{p}: {s!r}")
        if self.analysis is not None:
            self.analysis.uci_line(depth, pv)

    # ---- commands

    def isready(self, timeout=5.0):
        self.ready_wanted += 1
        self.send("isready")
        if not self.session.pump(lambda: self.ready_wanted <= 0 or self.dead, timeout):
            self.violation("sync", f"no readyok within {timeout:.0f} s")
            self.ready_wanted = 0

    def handshake(self, lenient):
        self.send("uci")
        if not self.session.pump(lambda: self.uciok or self.dead, 5.0):
            self.violation("handshake", "no uciok within 5 s")
            return False
        if self.dead:
            return False
        for k in ("name", "author"):
            if k not in self.ids:
                self.violation("handshake", f"no 'id {k}' before uciok")
        if self.ponder:
            opt = self.options.get("ponder")
            if not opt or opt[1] != "check":
                self.violation("ponder", "no 'option name Ponder type check' although pondering "
                                         "is asked for")
            else:
                self.send(f"setoption name {opt[0]} value true")
        self.isready()
        return not self.dead

    def position_command(self, game, extra=()):
        moves = [game.positions[i].coord(m) for i, m in enumerate(game.moves)]
        moves += list(extra)
        start = game.start.fen()
        head = "position startpos" if start == START_FEN else f"position fen {start}"
        return head + (" moves " + " ".join(moves) if moves else "")

    def go_command(self, clocks, ponder=False):
        if self.tc.st:
            return f"go {'ponder ' if ponder else ''}movetime {int(self.tc.st * 1000)}"
        ms = {c: max(0, int(clocks[c] * 1000)) for c in (True, False)}
        inc = int(self.tc.inc * 1000)
        return (f"go {'ponder ' if ponder else ''}wtime {ms[True]} btime {ms[False]} "
                f"winc {inc} binc {inc}")

    def start_game(self, game, white, tc, gid):
        self.color, self.tc = white, tc
        self.pondering, self.best = None, None
        self.send("ucinewgame")
        self.isready()

    def wait_best(self, limit):
        self.session.pump(lambda: self.best or self.dead, limit)
        loss = loss_for(self.color)
        if self.dead:
            raise GameOver(loss, f"{self.name} exited")
        if not self.best:
            self.violation("reply", f"no bestmove within {limit:.1f} s")
            self.dead = True  # restarted before the next game
            raise GameOver(loss, f"{self.name} did not move")
        best, self.best = self.best, None
        return best

    def stop_ponder(self):
        if self.pondering and self.searching:
            self.stop_sent = True
            self.send("stop")
            self.wait_best(5.0)
        self.pondering, self.stop_sent, self.best = None, False, None

    def request_move(self, game, clocks):
        t0 = None
        if self.pondering:
            plies, expected = self.pondering
            if len(game.moves) == plies + 1 and game.moves[-1] == expected:
                self.session.report.stats["ponder_hits"] += 1
                t0 = self.send("ponderhit")
                self.pondering = None
            else:
                self.session.report.stats["ponder_misses"] += 1
                self.stop_ponder()
        if t0 is None:
            self.send(self.position_command(game))
            self.search_board, self.searching = game.pos, True
            t0 = self.send(self.go_command(clocks))
        move, ponder_move, t = self.wait_best(self.tc.limit(clocks[self.color]))
        if move is None:
            raise GameOver(loss_for(self.color), f"{self.name} sent no legal bestmove")
        self.ponder_move = ponder_move
        return move, t - t0

    def after_own_move(self, game, clocks):
        pm, self.ponder_move = self.ponder_move, None
        if not self.ponder or pm is None:
            return
        after = game.pos.apply(pm)
        if not after.has_legal_move():
            return
        self.send(self.position_command(game, [game.pos.coord(pm)]))
        self.search_board, self.searching = after, True
        self.pondering, self.stop_sent = (len(game.moves), pm), False
        self.send(self.go_command(clocks, ponder=True))

    def end_game(self, game, result, reason):
        if not self.dead:
            self.stop_ponder()

    def sync(self):
        if not self.dead:
            self.isready()


INFO_KEYWORDS = {
    "depth", "seldepth", "time", "nodes", "pv", "multipv", "score", "currmove", "currmovenumber",
    "hashfull", "nps", "tbhits", "sbhits", "cpuload", "string", "refutation", "currline",
}  # fmt: skip


class RandomPlayer:
    """Random legal moves after a random think (so that the engine's pondering runs)."""

    def __init__(self, session, delay):
        self.session, self.delay, self.name = session, delay, "random"
        self.dead, self.claims = False, []

    def start_game(self, game, white, tc, gid):
        self.color = white

    def request_move(self, game, clocks):
        wait = self.session.rng.uniform(*self.delay)
        self.session.pump(self.session.claims_pending, wait)
        if self.session.claims_pending():
            return None, 0.0
        return self.session.rng.choice(game.pos.legal_moves()), wait

    def after_own_move(self, game, clocks):
        pass

    def end_game(self, game, result, reason):
        pass

    def sync(self):
        pass

    def close(self):
        pass


# ---------------------------------------------------------------------------------------------
# Session: the engines of one worker, its games and analyses


class Session:
    def __init__(self, args, worker):
        self.args = args
        self.events = queue.Queue()
        self.report = Report(args.expect_fail, f"w{worker} " if args.jobs > 1 else "",
                             args.show, args.context)
        self.pv = PvParser()
        self.rng = random.Random(args.seed * 1000 + worker)
        self.log_dir = args.log
        self.engines = []
        self.players = []
        self.worker = worker
        self.started = 0

    def pump(self, until, timeout):
        """Handle engine output until until() holds (True) or timeout seconds pass (False)."""
        deadline = time.monotonic() + max(0.0, timeout)
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                proc, t, line = self.events.get(timeout=left)
            except queue.Empty:
                continue
            for e in self.engines:
                if e.proc is proc:
                    e.handle(t, line)
        return True

    def claims_pending(self):
        return any(getattr(p, "claims", None) for p in self.players)

    def new_engine(self, label):
        self.started += 1
        argv = self.args.argv
        worker = self.worker if self.args.jobs > 1 else ""
        name = f"{label}{worker}.{self.started}"
        try:
            if self.args.protocol == "xboard":
                e = XBoardEngine(self, argv, name, self.args.ponder, self.args.style)
            else:
                e = UciEngine(self, argv, name, self.args.ponder)
        except OSError as err:
            self.report.violation("reply", name, f"cannot start {' '.join(argv)}: {err}")
            return None
        self.engines.append(e)
        if not e.handshake("handshake" in self.report.expected):
            self.drop(e)
            return None
        return e

    def drop(self, e):
        if e in self.engines:
            self.engines.remove(e)
        e.close()

    def close(self):
        for e in list(self.engines):
            self.drop(e)


def random_start(rng, plies):
    pos = Position.from_fen(START_FEN)
    for _ in range(plies):
        moves = pos.legal_moves()
        after = pos.apply(rng.choice(moves))
        if not after.has_legal_move():
            break
        pos = after
    return pos


def judge_claims(session, game, player, final):
    """Checks the engine's result claims against the game; returns the first valid one's result
    and text (or the false claim, which loses), or None."""
    decided = None
    for result, text, plies in player.claims:
        if plies != len(game.moves):
            g = Game(game.start)
            for m in game.moves[:plies]:
                g.push(m)
            out = g.outcome()
        else:
            out = final
        loss = loss_for(player.color)
        if out is None:
            if result is None or result == loss:
                decided = decided or (loss, f"{player.name} resigns")
                continue
            player.violation("result", f"'{text}' but the game is not over after ply {plies} "
                                       f"({game.positions[min(plies, len(game.moves))].fen()})")
            decided = decided or (loss, f"{player.name} made a false claim")
        elif result != out[0] and result is not None:
            player.violation("result", f"'{text}' but the game ended {out[0]} ({out[1]}) after "
                                       f"ply {plies}")
        else:
            decided = decided or (out[0], out[1])
    player.claims = []
    return decided


def play_game(session, players, gid, tc):
    """players[True] plays White. Returns the result text."""
    args, report = session.args, session.report
    start = random_start(session.rng, args.random_plies)
    game = Game(start)
    session.players = list(players.values())
    report.where = f"game {gid + 1} ply 0"
    for white, p in players.items():
        p.start_game(game, white, tc, gid)
    clocks = {True: tc.base, False: tc.base}
    result = reason = None
    try:
        while result is None:
            report.where = f"game {gid + 1} ply {len(game.moves) + 1}"
            side = game.pos.white
            mover = players[side]
            move, used = mover.request_move(game, clocks)
            if move is None:  # a claim arrived
                break
            if tc.st:
                if used > tc.st + args.time_grace:
                    mover.violation("time", f"{used:.3f} s for a move under st {tc.st}")
            else:
                clocks[side] -= used
                if clocks[side] < -args.time_grace:
                    mover.violation("time", f"flag fell: {-clocks[side]:.3f} s over the clock")
                    raise GameOver(loss_for(side), f"{mover.name} forfeits on time")
                clocks[side] = max(clocks[side], 0.0) + tc.inc
            game.push(move)
            report.stats["plies"] += 1
            out = game.outcome()
            if out:
                result, reason = out
            elif len(game.moves) >= args.max_plies:
                result, reason = "1/2-1/2", f"adjudicated after {args.max_plies} plies"
            else:
                mover.after_own_move(game, clocks)
        final = game.outcome()
        for p in players.values():
            p.sync()
        for p in players.values():
            if isinstance(p, XBoardEngine):
                decided = judge_claims(session, game, p, final)
                if decided and result is None:
                    result, reason = decided
        if result is None:
            result, reason = "*", "ended"
    except GameOver as e:
        result, reason = e.result, e.reason
    for p in players.values():
        try:
            if not p.dead:
                p.end_game(game, result, reason)
        except GameOver:
            pass  # reported; the engine is restarted
    report.stats["games"] += 1
    report.stats[f"result {result}"] += 1
    report.where = ""
    return result, reason


def run_games(args, worker, game_ids):
    session = Session(args, worker)
    tc = TimeControl(args.tc, args.st)
    engines = {}
    try:
        for label in ("A", "B") if args.opponent == "self" else ("A",):
            engines[label] = session.new_engine(label)
        if any(e is None for e in engines.values()):
            return session.report.counts, session.report.stats
        for gid in game_ids:
            a = engines["A"]
            b = engines.get("B") or RandomPlayer(session, args.opponent_delay)
            white_is_a = gid % 2 == 0
            players = {True: a if white_is_a else b, False: b if white_is_a else a}
            result, reason = play_game(session, players, gid, tc)
            if args.verbose:
                session.report.out(f"{session.report.tag}game {gid + 1}: {players[True].name} - "
                                   f"{players[False].name} {result} {{{reason}}}")
            for label, e in list(engines.items()):
                reuse = not isinstance(e, XBoardEngine) or e.features.get("reuse", 1)
                if e.dead or not reuse:
                    session.drop(e)
                    engines[label] = session.new_engine(label)
                    if engines[label] is None:
                        return session.report.counts, session.report.stats
    finally:
        session.close()
    return session.report.counts, session.report.stats


# ---------------------------------------------------------------------------------------------
# Analysis


class AnalysisLines:
    def __init__(self):
        self.count, self.backs, self.first_back = 0, 0, None
        self.last_depth, self.last = None, None

    def depth(self, d):
        if d is None:
            return
        if self.last_depth is not None and d < self.last_depth:
            self.backs += 1
            if self.first_back is None:
                self.first_back = f"line {self.count}: depth {self.last_depth} -> {d}"
        self.last_depth = d

    def line(self, head, pv, problems, n):
        self.count += 1
        self.depth(int(head[0]) if UINT.match(head[0]) else None)
        self.last = (" ".join(head + pv), n, problems)

    def uci_line(self, depth, pv):
        if depth is None and pv is None:
            return
        self.count += 1
        self.depth(depth)
        if pv is not None:
            self.last = (" ".join(pv[0]), len(pv[0]), pv[1])


def run_analysis(args):
    session = Session(args, 0)
    e = session.new_engine("A")
    if e is None:
        session.close()
        return session.report.counts, session.report.stats
    try:
        for fen in args.fen:
            pos = Position.from_fen(fen)
            session.report.where = f"analysis of {fen}"
            e.analysis = stats = AnalysisLines()
            if isinstance(e, XBoardEngine):
                e.cmd("new")
                e.cmd("force")
                e.cmd("post")
                e.setboard(pos)
                e.cmd("analyze")
                session.pump(lambda: e.dead, args.seconds)
                e.cmd("exit")
                e.sync()
            else:
                e.send("ucinewgame")
                e.isready()
                e.send(f"position fen {pos.fen()}")
                e.search_board, e.searching = pos, True
                try:
                    if args.go == "infinite":
                        e.send("go infinite")
                        session.pump(lambda: e.dead, args.seconds)
                        e.send("stop")
                        e.wait_best(5.0)
                    else:
                        e.send("go " + args.go)
                        e.wait_best(args.seconds + 5.0)
                except GameOver:
                    pass
            e.analysis = None
            session.report.stats["analyses"] += 1
            span = (f"in {args.seconds:g} s" if isinstance(e, XBoardEngine) or args.go == "infinite"
                    else f"for 'go {args.go}'")
            session.report.out(f"{fen}: {stats.count} lines {span}, last: "
                               f"{stats.last[0] if stats.last else 'none'}")
            if stats.count == 0 or stats.last is None:
                e.violation("analysis", f"no line with a PV {span}")
            elif stats.last[1] == 0 or stats.last[2]:
                why = "; ".join(p for _, p in stats.last[2]) or "no moves"
                e.violation("analysis", f"the last line has no PV that parses ({why}): "
                                        f"{stats.last[0]!r}")
            if stats.backs:
                e.violation("analysis", f"the depth went back {stats.backs} times "
                                        f"(first at {stats.first_back})")
            if args.max_lines and stats.count > args.max_lines:
                e.violation("analysis", f"{stats.count} lines, more than --max-lines "
                                        f"{args.max_lines}")
            if e.dead:
                break
    finally:
        session.close()
    return session.report.counts, session.report.stats


# ---------------------------------------------------------------------------------------------
# Self-test of the rules core

SAN_CASES = [
    # position, move in coordinates, its SAN
    (START_FEN, "g1f3", "Nf3"),
    ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"),
    ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"),
    ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", "Rxa8+"),
    ("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "a1a8", "Ra8+"),
    ("7k/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8+"),
    ("6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", "Ra8#"),
    ("4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "h1f1", "Rhf1"),  # file disambiguation
    ("4k3/8/8/8/R7/8/8/R3K3 w Q - 0 1", "a4a2", "R4a2"),  # rank disambiguation
    ("4k3/8/8/8/8/8/8/Q1Q1K3 w - - 0 1", "a1b2", "Qab2"),
    ("4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2"),  # both
    ("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2"),
    ("4k3/8/8/b7/8/8/3N4/4K1N1 w - - 0 1", "g1f3", "Nf3"),  # d2 knight pinned: no letter
    ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "b8=Q+"),
    ("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", "bxa8=N"),
    ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"),  # en passant
    ("8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5b6", "b6"),
    ("7k/5K2/8/8/8/8/8/R7 b - - 0 1", "h8h7", "Kh7"),
    ("7k/5K2/8/8/8/8/8/R7 w - - 0 1", "a1h1", "Rh1#"),
]
BAD_MOVES = [
    (START_FEN, "e2e5"), (START_FEN, "Ke2"), (START_FEN, "xyzzy"), (START_FEN, "O-O"),
    ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8"), ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8"),
    ("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nd2"),  # ambiguous
    ("8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6"),  # en passant would leave the king in check
    ("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "E1G1"), (START_FEN, "e2e4q"),
    (START_FEN, ".."), ("7k/5K2/8/8/8/8/8/R7 w - - 0 1", "Rh1#!"),
]  # fmt: skip
LOOSE_MOVES = [
    (START_FEN, "Ng1f3"), (START_FEN, "e2-e4"), ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5xd6"),
    ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8Q"), ("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "Ra8"),
    ("7k/5K2/8/8/8/8/8/R7 w - - 0 1", "Rh1+"), ("7k/5K2/8/8/8/8/8/R7 w - - 0 1", "Rh1"),
    ("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nbd2+"), (START_FEN, "g1-f3"),
    ("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "a1xa8"), ("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7xa8N"),
]  # fmt: skip
END_CASES = [
    # moves from the position, expected outcome (None: goes on)
    ("7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", "f7g7", "1-0"),
    ("7k/8/6QK/8/8/8/8/8 w - - 0 1", "g6f7", "1/2-1/2 Stalemate"),
    ("8/8/8/4k3/8/8/8/4KB2 w - - 0 1", "", "1/2-1/2 Insufficient material"),
    ("8/8/8/4k3/8/8/8/4KN2 w - - 0 1", "", "1/2-1/2 Insufficient material"),
    ("1b6/8/8/4k3/8/8/8/4KB2 w - - 0 1", "", None),  # bishops on both colours
    ("2b5/8/8/4k3/8/8/8/4KB2 w - - 0 1", "", "1/2-1/2 Insufficient material"),
    ("8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", "", None),
    ("8/8/8/4k3/8/8/8/1n2KN2 w - - 0 1", "", None),
    ("8/8/8/4k3/8/8/8/R3K3 w - - 99 80", "", None),
    ("8/8/8/4k3/8/8/8/R3K3 w - - 99 80", "a1a2", "1/2-1/2 Fifty-move rule"),
    ("7k/R7/6K1/8/8/8/8/8 w - - 99 80", "a7a8", "1-0"),  # mate beats the fifty-move rule
    (START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", None),
    (START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "1/2-1/2 Threefold repetition"),
    # a position with an en passant capture differs from the same placement without one
    ("4k1n1/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1", "e2e4 g8f6 g1f3 f6g8 f3g1 g8f6 g1f3 f6g8 f3g1", None),
    ("4k1n1/8/8/8/8/8/4P3/4K1N1 w - - 0 1", "e2e4 g8f6 g1f3 f6g8 f3g1 g8f6 g1f3 f6g8 f3g1",
     "1/2-1/2 Threefold repetition"),
]


FAKE_CASES = [
    # protocol, fault of tests/tools/fake_engine.py, the checks it must fire
    ("xboard", "", set()), ("uci", "", set()),
    ("xboard", "early-done", {"handshake"}), ("xboard", "banner", {"noise"}),
    ("xboard", "bad-pong", {"sync"}), ("xboard", "illegal", {"move-legal"}),
    ("xboard", "long", {"move-format"}), ("xboard", "black-dots", {"pv", "pv-numbers"}),
    ("xboard", "bad-pv", {"pv"}), ("xboard", "false-claim", {"result"}),
    ("uci", "banner", {"noise"}), ("uci", "illegal", {"move-legal"}), ("uci", "bad-pv", {"pv"}),
    ("uci", "bad-info", {"thinking"}), ("uci", "bad-option", {"options"}),
]  # fmt: skip


def selftest(args):
    failures = 0

    def fail(text):
        nonlocal failures
        failures += 1
        print("FAIL " + text)

    t0 = time.monotonic()
    nodes = 0
    for line in open(args.perft):
        if not line.strip() or line.startswith("#"):
            continue
        fen, *depths = [x.strip() for x in line.split(";")]
        counts = {int(d.split()[0][1:]): int(d.split()[1]) for d in depths}
        pos = Position.from_fen(fen)
        fitting = [d for d, n in counts.items() if n <= args.nodes]
        if not fitting:
            continue
        d = max(fitting)
        got = perft(pos, d)
        nodes += got
        if got != counts[d]:
            fail(f"perft {d} of {fen}: {got}, expected {counts[d]}")
        # every legal move writes as SAN and reads back, from the SAN and from coordinates
        legal = pos.legal_moves()
        for m in legal:
            san = pos.san(m, legal)
            for text, form in ((san, "san"), (pos.coord(m), "coord")):
                try:
                    back = pos.parse_move(text, legal)
                except MoveError as e:
                    back = (None, str(e))
                if back != (m, form):
                    fail(f"{text} in {fen} reads back as {back}, not {m}")
    print(f"perft: {nodes} leaf nodes in {time.monotonic() - t0:.1f} s")
    for fen, coord, san in SAN_CASES:
        pos = Position.from_fen(fen)
        m, _ = pos.parse_move(coord)
        if pos.san(m) != san:
            fail(f"{coord} in {fen} writes {pos.san(m)}, expected {san}")
    for fen, text in BAD_MOVES:
        try:
            got = Position.from_fen(fen).parse_move(text)
            fail(f"{text} in {fen} is accepted as {got}")
        except MoveError:
            pass
    for fen, text in LOOSE_MOVES:
        try:
            _, form = Position.from_fen(fen).parse_move(text)
            if form != "loose":
                fail(f"{text} in {fen} reads as {form}, expected loose")
        except MoveError as e:
            fail(f"{text} in {fen} refused: {e}")
    for fen, moves, want in END_CASES:
        game = Game(Position.from_fen(fen))
        for c in moves.split():
            game.push(game.pos.parse_move(c)[0])
        out = game.outcome()
        got = None if out is None else (out[0] if out[0] != "1/2-1/2" else " ".join(out))
        if got != want:
            fail(f"{fen} after '{moves}': {out}, expected {want}")
    for bad in ("8/8/8/8/8/8/8/8 w - - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                "4k3/8/8/8/8/8/8/4K3 w K - 0 1", "4k3/8/8/8/8/8/8/4K3 w - e3 0 1",
                "4k3/8/8/8/8/8/8/R3K3 b - - 0 1 extra", "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1"):
        try:
            Position.from_fen(bad)
            fail(f"bad FEN accepted: {bad}")
        except FenError:
            pass
    pos = Position.from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
    if Position.from_fen(pos.fen()).fen() != pos.fen():
        fail("FEN does not read back")
    # the PV checker: move numbers, the Black first move, marks glued to moves
    pv = PvParser()
    black = Position.from_fen("7k/5K2/8/8/8/8/8/R7 b - - 0 1")
    for tokens, want in (
        ("1... Kh7 2. Rh1#", []), ("Kh7 Rh1#", []), ("1. .. Kh7", ["pv-numbers", "pv"]),
        ("1... Kh7 2. Rh1#!", ["pv"]), ("5... Kh7", ["pv-numbers"]), ("1...Kh7 2.Rh1#", []),
        ("h8h7 a1h1", []), ("Kh7 Rh1", ["san"]),
    ):
        got = [c for c, _ in pv.xboard_pv(black, tokens.split())[0]]
        if got != want:
            fail(f"PV '{tokens}' gives {got}, expected {want}")
    # the client against a fake engine: clean, then with one fault at a time
    fake = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_engine.py")
    for proto, fault, want in FAKE_CASES:
        engine = f"{shlex.quote(sys.executable)} {shlex.quote(fake)} {proto} --fault {fault or '-'}"
        # four games: both colours in both XBoard styles, from set-up positions
        fake_args = parse_args([proto, "--engine", engine, "--games", "4", "--tc", "30",
                                "--max-plies", "16", "--opponent-delay", "0", "--ponder",
                                "--random-plies", "3", "--show", "0", "--context", "0"])
        with contextlib.redirect_stdout(io.StringIO()):
            counts, _ = run_games(fake_args, 0, range(4))
        fired = {c for c, n in counts.items() if n}
        if fired != want:
            fail(f"{proto} fake engine with fault '{fault}' fires {sorted(fired)}, expected "
                 f"{sorted(want)}")
    print(f"selftest: {'OK' if not failures else f'{failures} failures'} "
          f"({time.monotonic() - t0:.1f} s)")
    return 1 if failures else 0


# ---------------------------------------------------------------------------------------------
# Command line


def parse_args(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="\n".join(__doc__.split("\n")[2:]))
    sub = ap.add_subparsers(dest="mode", required=True)
    st = sub.add_parser("selftest", help="check the rules core")
    st.add_argument("--perft", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                    "..", "data", "perft.epd"))
    st.add_argument("--nodes", type=int, default=100000,
                    help="deepest depth per position whose count is at most this")
    sub.add_parser("checks", help="list the checks")

    def common(p):
        p.add_argument("--engine", required=True, help="engine command line")
        p.add_argument("--expect-fail", default="",
                       help="comma-separated checks known to fail: reported, not counted")
        p.add_argument("--log", help="directory for full dialogue transcripts")
        p.add_argument("--show", type=int, default=10, help="reports shown per check")
        p.add_argument("--context", type=int, default=8,
                       help="dialogue lines shown with the first report of a check")
        p.add_argument("--seed", type=int, default=1)
        p.add_argument("--verbose", action="store_true")

    for proto in ("xboard", "uci"):
        p = sub.add_parser(proto, help=f"handshake and games over {proto}")
        common(p)
        p.add_argument("--games", type=int, default=2, help="games (0: handshake only)")
        tc = p.add_mutually_exclusive_group()
        tc.add_argument("--tc", default=None, help="BASE[+INC] in seconds (BASE may be M:SS)")
        tc.add_argument("--st", type=float, default=None, help="seconds per move")
        p.add_argument("--ponder", action="store_true", help="let the engine ponder")
        p.add_argument("--opponent", choices=("random", "self"), default="random")
        p.add_argument("--opponent-delay", default="0.02-0.3",
                       help="random opponent's think in seconds, MIN-MAX")
        p.add_argument("--max-plies", type=int, default=300, help="adjudicate a draw after this")
        p.add_argument("--random-plies", type=int, default=None,
                       help="random plies before the game (default 0, 6 with --opponent self)")
        p.add_argument("--jobs", type=int, default=1, help="games played in parallel")
        p.add_argument("--time-grace", type=float, default=0.25,
                       help="seconds an engine may exceed its clock before it forfeits")
        if proto == "xboard":
            p.add_argument("--style", choices=("plain", "force", "mixed"), default="mixed",
                           help="plain: time, otim, usermove; force: xboard's engine-engine "
                                "sequence (easy, ping, force, usermove, level, otim, time, post, "
                                "hard, go); mixed: alternate per game")
    p = sub.add_parser("analyze", help="analysis of positions")
    common(p)
    p.add_argument("--protocol", choices=("xboard", "uci"), default="xboard")
    p.add_argument("--fen", action="append", required=True)
    p.add_argument("--seconds", type=float, default=1.0)
    p.add_argument("--max-lines", type=int, default=0, help="more lines than this is a violation")
    p.add_argument("--go", default="infinite",
                   help="UCI: 'infinite' (stopped after --seconds) or a limit such as 'depth 8' "
                        "(waits for bestmove)")
    args = ap.parse_args(argv)
    if args.mode in ("xboard", "uci", "analyze"):
        args.expect_fail = [c for c in args.expect_fail.replace(",", " ").split() if c]
        unknown = [c for c in args.expect_fail if c not in CHECKS]
        if unknown:
            ap.error(f"unknown checks in --expect-fail: {', '.join(unknown)}")
        # The engine runs in a fresh directory: its program path and the arguments that name
        # existing files are made absolute.
        args.argv = [
            os.path.abspath(a) if (os.sep in a if i == 0 else os.path.isfile(a)) else a
            for i, a in enumerate(shlex.split(args.engine))
        ]
        if args.log:
            os.makedirs(args.log, exist_ok=True)
            args.log = os.path.abspath(args.log)
    if args.mode in ("xboard", "uci"):
        args.protocol = args.mode
        if not args.tc and not args.st:
            args.tc = "3+0.05"
        lo, _, hi = args.opponent_delay.partition("-")
        args.opponent_delay = (float(lo), float(hi or lo))
        if args.random_plies is None:
            args.random_plies = 6 if args.opponent == "self" else 0
        args.jobs = max(1, min(args.jobs, args.games or 1))
    if args.mode == "analyze":
        args.jobs, args.ponder, args.style = 1, False, "plain"
        for fen in args.fen:
            try:
                Position.from_fen(fen)
            except FenError as e:
                ap.error(f"--fen {fen!r}: {e}")
    return args


def main(argv):
    args = parse_args(argv)
    if args.mode == "selftest":
        return selftest(args)
    if args.mode == "checks":
        for name, text in CHECKS.items():
            print(f"{name:15} {text}")
        return 0
    t0 = time.monotonic()
    if args.mode == "analyze":
        counts, stats = run_analysis(args)
    elif args.games == 0 or args.jobs == 1:
        counts, stats = run_games(args, 0, range(args.games))
    else:
        counts, stats = collections.Counter(), collections.Counter()
        shares = [range(w, args.games, args.jobs) for w in range(args.jobs)]
        with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
            for c, s in pool.map(run_games, [args] * args.jobs, range(args.jobs), shares):
                counts.update(c)
                stats.update(s)
    return summarize(counts, stats, args.expect_fail, time.monotonic() - t0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
