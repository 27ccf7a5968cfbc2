#!/usr/bin/env python3
"""Headless matches of Velk under xboard, several games at a time.

Each opening of the openings file is played twice, colours swapped; every game runs in its own
xboard (on its own virtual display, first engine White) with fresh working directories for both
engines. Velk's directory holds an
empty "Book.db", so Velk leaves its book at once; opponents are started without their books.

  match (default): build/velk against --opponent; prints W-L-D, score, Elo +- 95 % interval, losses
                   on time, illegal moves and crashes; the PGN of all games is kept under --out.
  sprt:            --candidate against --base (two Velk binaries) until the sequential probability
                   ratio test for elo0/elo1 accepts one hypothesis or --games is reached.
  summary:         the same figures for Velk's games in --pgn (e.g. of an interrupted match).

Examples:
  tools/match/match.py --opponent phalanx --games 60 --tc 0:10 --inc 0.1
  tools/match/match.py --opponent "toga2" --uci --games 100 --tc 0:30 --inc 0.3
  tools/match/match.py sprt --base /tmp/base/velk --candidate build/velk --elo0 0 --elo1 10
"""
import argparse
import concurrent.futures as cf
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIN_SPRT_GAMES = 30  # no decision on fewer games

# Opponent commands that switch their own opening books off.
KNOWN_OPPONENTS = {
    "phalanx": ("phalanx -b- -l-", False),
    "gnuchess": ("gnuchess --uci", True),
    "toga2": ("toga2", True),
    "glaurung": ("glaurung", True),
    "stockfish": ("stockfish", True),
    "sjeng": ("sjeng", False),
    "hoichess": ("hoichess", False),
    "fairymax": ("fairymax", False),
}


def count_openings(path):
    with open(path, encoding="utf-8") as f:
        return sum(1 for line in f if line.startswith("[Event "))


def prepare_velk_dir(velk, directory, threads=1):
    """A working directory whose empty opening book makes Velk search from the first move, and
    whose start-up file sets its search threads."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, ".velkrc"), "w") as f:
        f.write(f"cpu={threads}\n")
    empty = os.path.join(directory, "empty.pgn")
    open(empty, "w").close()
    subprocess.run([velk], input="bookup empty.pgn\nquit\n", cwd=directory, text=True,
                   capture_output=True, timeout=60)
    for name in ("Velk.log", "empty.pgn"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))


class Displays:
    """Hands out X display numbers that no other job (of this or another run) is using."""

    def __init__(self):
        self.lock = threading.Lock()
        self.next = 300 + (os.getpid() % 200) * 10

    def take(self):
        with self.lock:
            while os.path.exists(f"/tmp/.X{self.next}-lock"):
                self.next += 1
            n = self.next
            self.next += 1
            return n


def threads_wrapper(cmd, directory):
    """xboard sends both engines the same "cores" (1 unless -smpCores): a Velk with its own
    thread count gets its input without that line, keeping the count of its start-up file."""
    wrapper = os.path.join(directory, "threads.sh")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\ngrep --line-buffered -v '^cores ' | exec " + cmd + "\n")
    os.chmod(wrapper, 0o755)
    return wrapper


def play_game(args, job, opening, first, second, first_uci, second_uci, displays):
    """One game of one opening, first engine White; returns the PGN text."""
    work = os.path.join(args.out, f"job{job:04d}")
    fd, sd = os.path.join(work, "first"), os.path.join(work, "second")
    # The thread counts go with the engines: Velk (or the candidate) and its opponent (or the base).
    ours_first = first == args.first_engine
    first_threads = args.threads if ours_first else args.opponent_threads
    second_threads = args.opponent_threads if ours_first else args.threads
    commands = []
    for d, cmd, threads in ((fd, first, first_threads), (sd, second, second_threads)):
        if os.path.basename(cmd.split()[0]).startswith("velk"):
            prepare_velk_dir(cmd.split()[0], d, threads)
            if threads != 1:
                cmd = threads_wrapper(cmd, d)
        else:
            os.makedirs(d, exist_ok=True)
        commands.append(cmd)
    first, second = commands
    pgn = os.path.join(work, "games.pgn")
    xb = ["xboard", "-noGUI", "-fcp", first, "-fd", fd, "-scp", second, "-sd", sd,
          "-firstComputerString", "", "-secondComputerString", "",
          "-matchGames", "1", "-tc", args.tc, "-inc", str(args.inc),
          "-lgf", os.path.abspath(args.openings), "-lgi", str(opening),
          "-ponderNextMove", "true" if args.ponder else "false",
          "-autoCallFlag", "true", "-matchPause", "1000",
          "-saveGameFile", pgn, "-debug", "-nameOfDebugFile", os.path.join(work, "xboard.debug"),
          "-popupExitMessage", "false", "-saveSettingsOnExit", "false", "-soundProgram", "true",
          "-adjudicateLossThreshold", "0", "-testClaims", "true"]
    if first_uci:
        xb += ["-fUCI"]
    if second_uci:
        xb += ["-sUCI"]
    minutes, _, seconds = args.tc.partition(":")
    budget = (float(minutes or 0) * 60 + float(seconds or 0)) * 2 + args.inc * 300
    limit = int(budget + 120)  # room for slow starts
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["PATH"] = env.get("PATH", "") + ":/usr/games"
    cmd = ["timeout", str(limit), "xvfb-run", "-n", str(displays.take()), "-s",
           "-screen 0 640x480x8"] + xb
    with open(os.path.join(work, "xboard.out"), "w") as out:
        subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, env=env, cwd=work)
    text = open(pgn, encoding="utf-8", errors="replace").read() if os.path.exists(pgn) else ""
    return text


def parse_games(text):
    """(round, result, termination comment, white, black) of each game in a PGN text."""
    games = []
    for block in re.split(r"\n(?=\[Event )", text):
        if "[Result" not in block:
            continue
        rnd = re.search(r'\[Round "(\d+)', block)
        res = re.search(r'\[Result "([^"]*)"', block)
        white = re.search(r'\[White "([^"]*)"', block)
        black = re.search(r'\[Black "([^"]*)"', block)
        term = re.findall(r"\{([^}]*)\}\s*(?:1-0|0-1|1/2-1/2|\*)\s*$", block.strip())
        games.append((int(rnd.group(1)) if rnd else 0, res.group(1) if res else "*",
                      term[-1] if term else "", white.group(1) if white else "",
                      black.group(1) if black else ""))
    return games


class Tally:
    def __init__(self):
        self.w = self.l = self.d = 0
        self.lost_on_time = self.won_on_time = self.illegal = self.crashes = self.unfinished = 0
        self.lock = threading.Lock()

    def add(self, games, ours_white):
        with self.lock:
            for _, result, term, _, _ in games:
                if result not in ("1-0", "0-1", "1/2-1/2"):
                    self.unfinished += 1
                    continue
                if result == "1/2-1/2":
                    self.d += 1
                    won = None
                else:
                    won = (result == "1-0") == ours_white
                    if won:
                        self.w += 1
                    else:
                        self.l += 1
                t = term.lower()
                if won is not None and ("time" in t or "flag" in t):
                    if won:
                        self.won_on_time += 1
                    else:
                        self.lost_on_time += 1
                if won is False and "illegal" in t:
                    self.illegal += 1
                if won is False and ("crash" in t or "terminated" in t or "exited" in t or
                                     "disconnect" in t):
                    self.crashes += 1

    @property
    def n(self):
        return self.w + self.l + self.d

    def score(self):
        return (self.w + 0.5 * self.d) / self.n if self.n else 0.5

    def variance(self):
        n = self.n
        if n == 0:
            return 0.0
        s = self.score()
        return (self.w * (1 - s) ** 2 + self.l * s ** 2 + self.d * (0.5 - s) ** 2) / n


def elo(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400 * math.log10(1 / score - 1)


def elo_interval(t):
    s = t.score()
    half = 1.96 * math.sqrt(t.variance() / t.n) if t.n else 0
    return elo(s), elo(s - half), elo(s + half)


def llr(t, elo0, elo1):
    """Log-likelihood ratio of elo1 against elo0 (normal approximation of the trinomial)."""
    # The per-game variance is estimated from the games; a few one-sided results would make it
    # tiny and the ratio huge, so it has a floor (about that of a 40 % draw rate).
    var = max(t.variance(), 0.1)
    if t.n == 0:
        return 0.0
    s0 = 1 / (1 + 10 ** (-elo0 / 400))
    s1 = 1 / (1 + 10 ** (-elo1 / 400))
    s = t.score()
    return t.n * (s1 - s0) * (2 * s - s0 - s1) / (2 * var)


def summary(t, label):
    e, lo, hi = elo_interval(t)
    if t.n and (t.w == t.n or t.l == t.n):
        elo_line = "Elo difference unbounded (all games won or all lost)"
    else:
        elo_line = f"Elo difference {e:+.0f} (95 %: {lo:+.0f} .. {hi:+.0f})"
    lines = [f"{label}: {t.n} games, W-L-D {t.w}-{t.l}-{t.d}, score {100 * t.score():.1f} %",
             elo_line,
             f"losses on time {t.lost_on_time} (opponent: {t.won_on_time}), illegal moves "
             f"{t.illegal}, crashes {t.crashes}, unfinished {t.unfinished}"]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("mode", nargs="?", default="match", choices=["match", "sprt", "summary"])
    ap.add_argument("--pgn", help="summary: the games to count (Velk found by its name)")
    ap.add_argument("--velk", default=os.path.join(HERE, "..", "..", "build", "velk"))
    ap.add_argument("--opponent", default="phalanx",
                    help="engine command, or one of: " + ", ".join(KNOWN_OPPONENTS))
    ap.add_argument("--uci", action="store_true", help="the opponent speaks UCI")
    ap.add_argument("--base", help="sprt: the base Velk binary")
    ap.add_argument("--candidate", help="sprt: the candidate Velk binary")
    ap.add_argument("--elo0", type=float, default=0)
    ap.add_argument("--elo1", type=float, default=5)
    ap.add_argument("--alpha", type=float, default=0.05)
    ap.add_argument("--beta", type=float, default=0.05)
    ap.add_argument("--games", type=int, default=60, help="games (rounded up to pairs)")
    ap.add_argument("--tc", default="0:10", help="xboard -tc: minutes or min:sec")
    ap.add_argument("--inc", type=float, default=0.1, help="increment in seconds")
    ap.add_argument("--concurrency", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    ap.add_argument("--ponder", action="store_true")
    ap.add_argument("--threads", type=int, default=1,
                    help="search threads of Velk (sprt: of the candidate)")
    ap.add_argument("--opponent-threads", type=int, default=1,
                    help="search threads of the opponent when it is Velk (sprt: of the base)")
    ap.add_argument("--openings", default=os.path.join(HERE, "openings.pgn"))
    ap.add_argument("--out", help="directory for the games (default: a new one under /tmp)")
    args = ap.parse_args()

    if args.mode == "summary":
        # Velk's results in a PGN file of games against other programs, e.g. an interrupted match.
        t = Tally()
        text = open(args.pgn, encoding="utf-8", errors="replace").read()
        for game in parse_games(text):
            if game[3].startswith("Velk") != game[4].startswith("Velk"):
                t.add([game], game[3].startswith("Velk"))
        print(summary(t, f"Velk in {args.pgn}"))
        return

    if shutil.which("xvfb-run") is None or not (shutil.which("xboard") or
                                                os.path.exists("/usr/games/xboard")):
        sys.exit("needs the Debian packages xboard and xvfb")
    args.out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="velk-match-"))
    os.makedirs(args.out, exist_ok=True)
    openings = count_openings(args.openings)
    pairs = (args.games + 1) // 2
    games_total = 2 * pairs

    if args.mode == "sprt":
        if not args.base or not args.candidate:
            sys.exit("sprt needs --base and --candidate")
        # both binaries are copied so that a rebuild during the test changes neither
        first = os.path.join(args.out, "velk-candidate")
        second = os.path.join(args.out, "velk-base")
        shutil.copy(args.candidate, first)
        shutil.copy(args.base, second)
        first_uci = second_uci = False
        label = "candidate vs base"
        lower = math.log(args.beta / (1 - args.alpha))
        upper = math.log((1 - args.beta) / args.alpha)
    else:
        first = os.path.join(args.out, "velk")
        shutil.copy(args.velk, first)
        second, second_uci = KNOWN_OPPONENTS.get(args.opponent, (args.opponent, args.uci))
        second_uci = second_uci or args.uci
        first_uci = False
        label = f"Velk vs {second}"

    args.first_engine = first
    tally = Tally()
    verdict = None
    stop = threading.Event()
    all_pgn = os.path.join(args.out, "all.pgn")
    started = time.time()
    print(f"{label}: {2 * pairs} games at {args.tc}+{args.inc}, {args.concurrency} at a time, "
          f"games in {args.out}", flush=True)

    def job(i):
        """Game i: opening i / 2, ours White in even games."""
        if stop.is_set():
            return []
        ours_white = i % 2 == 0
        opening = (i // 2) % openings + 1
        if ours_white:
            text = play_game(args, i, opening, first, second, first_uci, second_uci,
                             Displays.shared)
        else:
            text = play_game(args, i, opening, second, first, second_uci, first_uci,
                             Displays.shared)
        return parse_games(text), text, ours_white

    def interrupted(signum, frame):
        # A match cut short (by timeout or ^C) still reports what it played; running games end on
        # their own time limits.
        print(summary(tally, label + " (interrupted)"), flush=True)
        os._exit(1)

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    Displays.shared = Displays()
    with cf.ThreadPoolExecutor(max_workers=args.concurrency) as pool, \
            open(all_pgn, "w", encoding="utf-8") as pgn_out:
        futures = [pool.submit(job, i) for i in range(games_total)]
        for fut in cf.as_completed(futures):
            r = fut.result()
            if not r:
                continue
            games, text, ours_white = r
            pgn_out.write(text)
            pgn_out.flush()
            tally.add(games, ours_white)
            line = f"{tally.n:4d} games  W-L-D {tally.w}-{tally.l}-{tally.d}  " \
                   f"{100 * tally.score():5.1f} %  Elo {elo_interval(tally)[0]:+5.0f}"
            if args.mode == "sprt":
                v = llr(tally, args.elo0, args.elo1)
                line += f"  LLR {v:+.2f} ({lower:+.2f}, {upper:+.2f})"
                if (v >= upper or v <= lower) and tally.n >= MIN_SPRT_GAMES:
                    verdict = "H1 accepted (candidate stronger)" if v >= upper else \
                        "H0 accepted (no gain)"
                    stop.set()
            print(line, flush=True)
    print(summary(tally, label))
    if args.mode == "sprt":
        print(f"SPRT elo0={args.elo0:g} elo1={args.elo1:g} alpha={args.alpha:g} "
              f"beta={args.beta:g}: {verdict or 'no decision within the game limit'}")
    print(f"time {time.time() - started:.0f} s; PGN: {all_pgn}")


if __name__ == "__main__":
    main()
