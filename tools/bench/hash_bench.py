#!/usr/bin/env python3
"""The hash tables' costs seen from an interface, through UCI.

  first   the first "go depth 1" of a process after "setoption name Hash" and "isready"
  repeat  a "go depth 1" after another on the same position (median of many)
  nps     nodes per second of a fixed-time search of a middlegame at several hash sizes, after
          a search of another position of the same time

Each engine given is run in turn (alternating, pinned to one core with --core), and the medians
are printed. Usage:
  tools/bench/hash_bench.py [--core 3] [--rounds 5] [--movetime 5000] ENGINE [ENGINE...]
"""
import argparse
import os
import statistics
import subprocess
import time

MIDDLEGAME = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
# The search before the measured one, so that the memory of the tables is in use (its first
# touches are what the "first" figures show).
WARMUP = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9"


class Engine:
    def __init__(self, path, core):
        cmd = [path]
        if core is not None:
            cmd = ["taskset", "-c", str(core)] + cmd
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                  cwd=os.path.dirname(os.path.abspath(path)))
        self.send("uci")
        self.wait("uciok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended before " + prefix)
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def ready(self):
        self.send("isready")
        self.wait("readyok")

    def go(self, args):
        start = time.perf_counter()
        self.send("go " + args)
        lines = self.wait("bestmove")
        return time.perf_counter() - start, lines

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=30)


def first_search(path, core, mb):
    e = Engine(path, core)
    e.send("setoption name Hash value %d" % mb)
    e.send("position fen " + MIDDLEGAME)
    e.ready()
    t, _ = e.go("depth 1")
    e.quit()
    return t


def repeated_search(path, core, mb, count=200):
    e = Engine(path, core)
    e.send("setoption name Hash value %d" % mb)
    e.send("position fen " + MIDDLEGAME)
    e.ready()
    e.go("depth 1")
    times = [e.go("depth 1")[0] for _ in range(count)]
    e.quit()
    return statistics.median(times)


def nps(path, core, mb, movetime):
    e = Engine(path, core)
    e.send("setoption name Hash value %d" % mb)
    e.send("position fen " + WARMUP)
    e.ready()
    e.go("movetime %d" % movetime)
    e.send("position fen " + MIDDLEGAME)
    e.ready()
    _, lines = e.go("movetime %d" % movetime)
    e.quit()
    best = 0
    for line in lines:
        words = line.split()
        if "nps" in words:
            best = int(words[words.index("nps") + 1])
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engines", nargs="+")
    ap.add_argument("--core", type=int, default=None)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--movetime", type=int, default=5000)
    ap.add_argument("--sizes", default="4,64,512")
    ap.add_argument("--skip-nps", action="store_true")
    a = ap.parse_args()
    sizes = [int(s) for s in a.sizes.split(",")]
    results = {}
    for _ in range(a.rounds):
        for path in a.engines:
            r = results.setdefault(path, {})
            r.setdefault("first 64", []).append(first_search(path, a.core, 64))
            r.setdefault("first 512", []).append(first_search(path, a.core, 512))
            r.setdefault("repeat 64", []).append(repeated_search(path, a.core, 64))
            if not a.skip_nps:
                for mb in sizes:
                    r.setdefault("nps %d" % mb, []).append(nps(path, a.core, mb, a.movetime))
    for path in a.engines:
        print(path)
        for name, values in results[path].items():
            m = statistics.median(values)
            if name.startswith("nps"):
                print("  %-10s %10.0f nodes/s (%s)" % (name + " MB", m,
                                                    ", ".join("%.0f" % v for v in values)))
            else:
                print("  %-10s %10.2f ms (%s)" % (name + " MB", 1000 * m,
                                                ", ".join("%.2f" % (1000 * v) for v in values)))


if __name__ == "__main__":
    main()
