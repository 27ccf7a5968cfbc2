"""Debian's stockfish (apt-get install stockfish) driven over UCI, one search thread, 16 MB hash:
the oracle behind the tuning-data tools (gen_tuning_games.py, label_positions.py)."""
import subprocess

STOCKFISH = "/usr/games/stockfish"


class Engine:
    def __init__(self):
        self.p = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci"); self.wait("uciok")
        self.send("setoption name Threads value 1"); self.send("setoption name Hash value 16")
        self.send("isready"); self.wait("readyok")

    def send(self, s): self.p.stdin.write(s + "\n")

    # The lines read up to and including the first that starts with token.
    def wait(self, token):
        lines = []
        while True:
            l = self.p.stdout.readline()
            if not l: raise EOFError
            lines.append(l.rstrip("\n"))
            if l.startswith(token): return lines

    def quit(self):
        self.send("quit"); self.p.wait()
