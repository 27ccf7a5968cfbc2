"""A small, independent chess rules core for the strict protocol client.

Owns: FEN reading and writing, legal move generation (castling, en passant, promotion, check and
pins), making moves, SAN writing and parsing, coordinate moves (e2e4, e7e8q), game end (mate,
stalemate, fifty moves, threefold repetition, dead material) and perft. It shares no code with the
engine on purpose: the client checks the engine against it.

Squares are numbered a1 = 0 ... h8 = 63 (file + 8 * rank). A board is a list of 64 one-letter
strings: "PNBRQK" for White, "pnbrqk" for Black, "." for an empty square. A move is a tuple
(from, to, promotion) with promotion "" or one of "qrbn".
"""
import re

FILES = "abcdefgh"
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
PROMOTIONS = "qrbn"


class FenError(ValueError):
    pass


class MoveError(ValueError):
    pass


def square(name):
    """Square index of "e4", or None when the text names no square."""
    if len(name) == 2 and name[0] in FILES and name[1] in "12345678":
        return FILES.index(name[0]) + 8 * (int(name[1]) - 1)
    return None


def square_name(s):
    return FILES[s % 8] + str(s // 8 + 1)


def _targets(steps):
    table = []
    for s in range(64):
        f, r = s % 8, s // 8
        table.append(
            tuple((r + dr) * 8 + f + df for df, dr in steps if 0 <= f + df < 8 and 0 <= r + dr < 8)
        )
    return table


def _rays(directions):
    table = []
    for s in range(64):
        rays = []
        for df, dr in directions:
            f, r, ray = s % 8 + df, s // 8 + dr, []
            while 0 <= f < 8 and 0 <= r < 8:
                ray.append(r * 8 + f)
                f, r = f + df, r + dr
            if ray:
                rays.append(tuple(ray))
        table.append(tuple(rays))
    return table


KNIGHT = _targets([(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)])
KING = _targets([(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)])
ORTHO = _rays([(1, 0), (-1, 0), (0, 1), (0, -1)])
DIAG = _rays([(1, 1), (1, -1), (-1, 1), (-1, -1)])
SLIDES = {"R": ORTHO, "B": DIAG, "Q": [o + d for o, d in zip(ORTHO, DIAG)]}
# Squares from which a pawn of the given colour attacks a square.
WHITE_PAWN_FROM = _targets([(-1, -1), (1, -1)])
BLACK_PAWN_FROM = _targets([(-1, 1), (1, 1)])
WHITE_PAWN_TO, BLACK_PAWN_TO = BLACK_PAWN_FROM, WHITE_PAWN_FROM
# Castling rights lost when a move starts or ends on these squares.
RIGHTS_LOST = {0: "Q", 4: "KQ", 7: "K", 56: "q", 60: "kq", 63: "k"}
# King move, rook from, rook to, squares that must be empty, squares the king must not be
# attacked on.
CASTLES = {
    "K": ((4, 6), 7, 5, (5, 6), (4, 5)),
    "Q": ((4, 2), 0, 3, (1, 2, 3), (4, 3)),
    "k": ((60, 62), 63, 61, (61, 62), (60, 61)),
    "q": ((60, 58), 56, 59, (57, 58, 59), (60, 59)),
}

_COORD = re.compile(r"^([a-h][1-8])([a-h][1-8])([qrbn]?)$")
# Also matches loose forms (lower-case promotion letters, "-"); parse_move tells them apart.
_SAN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?([-x])?([a-h][1-8])(?:(=)?([NBRQnbrq]))?([+#])?$")
_CASTLE = re.compile(r"^(O-O-O|O-O|0-0-0|0-0)([+#])?$")


class Position:
    """One position; make a move with apply(), which returns a new position."""

    __slots__ = ("board", "white", "castling", "ep", "halfmove", "fullmove")

    def __init__(self, board, white, castling, ep, halfmove, fullmove):
        self.board, self.white, self.castling = board, white, castling
        self.ep, self.halfmove, self.fullmove = ep, halfmove, fullmove

    # ---- FEN

    @classmethod
    def from_fen(cls, fen):
        fields = fen.split()
        if len(fields) not in (4, 6):
            raise FenError(f"a FEN has 6 fields (or 4), not {len(fields)}: {fen!r}")
        rows = fields[0].split("/")
        if len(rows) != 8:
            raise FenError(f"the board needs 8 ranks, not {len(rows)}: {fields[0]!r}")
        board = ["."] * 64
        for i, row in enumerate(rows):
            rank, f = 7 - i, 0
            for c in row:
                if c in "12345678":
                    f += int(c)
                elif c in "PNBRQKpnbrqk":
                    if f < 8:
                        board[rank * 8 + f] = c
                    f += 1
                else:
                    raise FenError(f"bad character {c!r} in rank {rank + 1}")
            if f != 8:
                raise FenError(f"rank {rank + 1} holds {f} squares, not 8: {row!r}")
        if board.count("K") != 1 or board.count("k") != 1:
            raise FenError("each side needs exactly one king")
        if any(board[s] in "Pp" for s in list(range(8)) + list(range(56, 64))):
            raise FenError("a pawn stands on the first or last rank")
        if fields[1] not in ("w", "b"):
            raise FenError(f"side to move must be w or b, not {fields[1]!r}")
        castling = "" if fields[2] == "-" else fields[2]
        if not re.fullmatch(r"K?Q?k?q?", castling):
            raise FenError(f"bad castling field {fields[2]!r}")
        for right in castling:
            (king_from, _), rook_from = CASTLES[right][0], CASTLES[right][1]
            king, rook = ("K", "R") if right.isupper() else ("k", "r")
            if board[king_from] != king or board[rook_from] != rook:
                raise FenError(f"castling right {right} without king and rook at home")
        ep = None
        if fields[3] != "-":
            ep = square(fields[3])
            if ep is None or ep // 8 != (5 if fields[1] == "w" else 2):
                raise FenError(f"bad en passant square {fields[3]!r}")
            behind, origin = (ep - 8, ep + 8) if fields[1] == "w" else (ep + 8, ep - 8)
            pawn = "p" if fields[1] == "w" else "P"
            if board[behind] != pawn or board[ep] != "." or board[origin] != ".":
                raise FenError(f"en passant square {fields[3]} without a pawn that just passed it")
        halfmove, fullmove = 0, 1
        if len(fields) == 6:
            if not fields[4].isdigit() or not fields[5].isdigit() or int(fields[5]) < 1:
                raise FenError(f"bad move counters {fields[4]!r} {fields[5]!r}")
            halfmove, fullmove = int(fields[4]), int(fields[5])
        pos = cls(board, fields[1] == "w", castling, ep, halfmove, fullmove)
        if pos.attacked(pos.king_square(not pos.white), pos.white):
            raise FenError("the side not to move is in check")
        return pos

    def fen(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                c = self.board[rank * 8 + f]
                if c == ".":
                    empty += 1
                    continue
                if empty:
                    row, empty = row + str(empty), 0
                row += c
            rows.append(row + (str(empty) if empty else ""))
        ep = square_name(self.ep) if self.ep is not None else "-"
        return (
            f"{'/'.join(rows)} {'w' if self.white else 'b'} {self.castling or '-'} {ep} "
            f"{self.halfmove} {self.fullmove}"
        )

    def key(self):
        """What makes two positions the same for the repetition rule."""
        return ("".join(self.board), self.white, self.castling, self._capturable_ep())

    # ---- attacks

    def king_square(self, white):
        return self.board.index("K" if white else "k")

    def attacked(self, s, by_white):
        b = self.board
        if by_white:
            pawn, knight, bishop, rook, queen, king = "PNBRQK"
            pawn_from = WHITE_PAWN_FROM[s]
        else:
            pawn, knight, bishop, rook, queen, king = "pnbrqk"
            pawn_from = BLACK_PAWN_FROM[s]
        for t in pawn_from:
            if b[t] == pawn:
                return True
        for t in KNIGHT[s]:
            if b[t] == knight:
                return True
        for t in KING[s]:
            if b[t] == king:
                return True
        for ray in ORTHO[s]:
            for t in ray:
                c = b[t]
                if c != ".":
                    if c == rook or c == queen:
                        return True
                    break
        for ray in DIAG[s]:
            for t in ray:
                c = b[t]
                if c != ".":
                    if c == bishop or c == queen:
                        return True
                    break
        return False

    def in_check(self):
        return self.attacked(self.king_square(self.white), not self.white)

    # ---- moves

    def _pseudo_moves(self):
        b, white = self.board, self.white
        own = str.isupper if white else str.islower
        moves = []
        add = moves.append
        for s in range(64):
            p = b[s]
            if p == "." or not own(p):
                continue
            kind = p.upper()
            if kind == "P":
                step, start_rank, last_rank = (8, 1, 7) if white else (-8, 6, 0)
                t = s + step
                if b[t] == ".":
                    if t // 8 == last_rank:
                        for q in PROMOTIONS:
                            add((s, t, q))
                    else:
                        add((s, t, ""))
                        if s // 8 == start_rank and b[t + step] == ".":
                            add((s, t + step, ""))
                for t in (WHITE_PAWN_TO if white else BLACK_PAWN_TO)[s]:
                    c = b[t]
                    if (c != "." and not own(c)) or t == self.ep:
                        if t // 8 == last_rank:
                            for q in PROMOTIONS:
                                add((s, t, q))
                        else:
                            add((s, t, ""))
            elif kind == "N" or kind == "K":
                for t in (KNIGHT if kind == "N" else KING)[s]:
                    c = b[t]
                    if c == "." or not own(c):
                        add((s, t, ""))
                if kind == "K":
                    for right in self.castling:
                        if right.isupper() != white:
                            continue
                        (kf, kt), rook_from, _, empty, safe = CASTLES[right]
                        if s == kf and all(b[e] == "." for e in empty):
                            if not any(self.attacked(x, not white) for x in safe):
                                add((kf, kt, ""))
            else:
                for ray in SLIDES[kind][s]:
                    for t in ray:
                        c = b[t]
                        if c == ".":
                            add((s, t, ""))
                        else:
                            if not own(c):
                                add((s, t, ""))
                            break
        return moves

    def legal_moves(self):
        mover = self.white
        legal = []
        for m in self._pseudo_moves():
            after = self.apply(m)
            if not after.attacked(after.king_square(mover), not mover):
                legal.append(m)
        return legal

    def has_legal_move(self):
        mover = self.white
        for m in self._pseudo_moves():
            after = self.apply(m)
            if not after.attacked(after.king_square(mover), not mover):
                return True
        return False

    def apply(self, m):
        """The position after move m (which must be pseudo-legal here)."""
        f, t, promo = m
        b = self.board[:]
        p, captured = b[f], b[t]
        b[t], b[f] = p, "."
        ep, halfmove = None, self.halfmove + 1
        if p == "P" or p == "p":
            halfmove = 0
            if t == self.ep and captured == ".":
                b[t - 8 if p == "P" else t + 8] = "."
            elif abs(t - f) == 16:
                ep = (f + t) // 2
            if promo:
                b[t] = promo.upper() if p == "P" else promo
        elif (p == "K" or p == "k") and abs(t - f) == 2:
            for king_move, rook_from, rook_to, _, _ in CASTLES.values():
                if king_move == (f, t):
                    b[rook_to], b[rook_from] = b[rook_from], "."
        if captured != ".":
            halfmove = 0
        castling = self.castling
        if castling and (f in RIGHTS_LOST or t in RIGHTS_LOST):
            lost = RIGHTS_LOST.get(f, "") + RIGHTS_LOST.get(t, "")
            castling = "".join(c for c in castling if c not in lost)
        return Position(
            b, not self.white, castling, ep, halfmove, self.fullmove + (0 if self.white else 1)
        )

    def _capturable_ep(self):
        if self.ep is None:
            return None
        pawn = "P" if self.white else "p"
        for s in (BLACK_PAWN_TO if self.white else WHITE_PAWN_TO)[self.ep]:
            if self.board[s] == pawn:
                after = self.apply((s, self.ep, ""))
                if not after.attacked(after.king_square(self.white), not self.white):
                    return self.ep
        return None

    # ---- notation

    def coord(self, m):
        return square_name(m[0]) + square_name(m[1]) + m[2]

    def san(self, m, legal=None):
        f, t, promo = m
        b = self.board
        kind = b[f].upper()
        if kind == "K" and abs(t - f) == 2:
            text = "O-O" if t > f else "O-O-O"
        elif kind == "P":
            text = square_name(t)
            if f % 8 != t % 8:
                text = FILES[f % 8] + "x" + text
            if promo:
                text += "=" + promo.upper()
        else:
            if legal is None:
                legal = self.legal_moves()
            rivals = [o[0] for o in legal if o[1] == t and o[0] != f and b[o[0]] == b[f]]
            which = ""
            if rivals:
                if all(r % 8 != f % 8 for r in rivals):
                    which = FILES[f % 8]
                elif all(r // 8 != f // 8 for r in rivals):
                    which = str(f // 8 + 1)
                else:
                    which = square_name(f)
            text = kind + which + ("x" if b[t] != "." else "") + square_name(t)
        after = self.apply(m)
        if after.in_check():
            text += "+" if after.has_legal_move() else "#"
        return text

    def parse_move(self, text, legal=None):
        """(move, form) for a coordinate move or a SAN move of this position.

        form is "coord", "san" (exactly the SAN this position writes) or "loose" (a SAN-like text
        that names exactly one legal move but is not written the standard way, e.g. "d5xe4",
        "Ng1f3", "e8Q", a missing or wrong check sign). Raises MoveError otherwise.
        """
        if legal is None:
            legal = self.legal_moves()
        c = _COORD.match(text)
        if c:
            f, t, promo = square(c.group(1)), square(c.group(2)), c.group(3)
            if (f, t, promo) in legal:
                return (f, t, promo), "coord"
            if not promo and (f, t, "q") in legal:
                raise MoveError(f"{text}: a promotion needs its piece (e.g. {text}q)")
            raise MoveError(f"{text} is not a legal move")
        c = _CASTLE.match(text)
        if c:
            long_side = c.group(1).count("-") == 2
            king = self.king_square(self.white)
            m = (king, king + (-2 if long_side else 2), "")
            if m not in legal:
                raise MoveError(f"{text} is not a legal move")
            return m, "san" if self.san(m, legal) == text else "loose"
        c = _SAN.match(text)
        if not c:
            raise MoveError(f"{text!r} is not a move")
        piece, from_file, from_rank, sep, dest, _, promo, _ = c.groups()
        kind = piece or "P"
        own = kind if self.white else kind.lower()
        t = square(dest)
        if piece is None and from_file and from_rank and sep:
            # Long algebraic without the piece letter ("f1xb5", "g1-f3"): not SAN, but it names
            # one move, so it is reported as a loose form rather than as an illegal move.
            f = square(from_file + from_rank)
            found = [m for m in legal if m[:2] == (f, t) and m[2] == (promo or "").lower()]
            if len(found) == 1:
                return found[0], "loose"
        found = [
            m
            for m in legal
            if m[1] == t
            and self.board[m[0]] == own
            and (from_file is None or FILES[m[0] % 8] == from_file)
            and (from_rank is None or str(m[0] // 8 + 1) == from_rank)
            and m[2] == (promo.lower() if promo else "")
            and not (kind == "K" and abs(m[1] - m[0]) == 2)
        ]
        if not found:
            if kind == "P" and not promo and t // 8 in (0, 7):
                raise MoveError(f"{text}: a promotion needs its piece (e.g. {text}=Q)")
            raise MoveError(f"{text} is not a legal move")
        if len(found) > 1:
            raise MoveError(f"{text} is ambiguous")
        m = found[0]
        return m, "san" if self.san(m, legal) == text else "loose"

    # ---- game end

    def insufficient_material(self):
        """No sequence of legal moves can mate: bare kings, a single minor piece, or only
        bishops that all stand on squares of one colour."""
        minors = []
        for s, c in enumerate(self.board):
            if c in "PpRrQq":
                return False
            if c in "NnBb":
                minors.append((c, s))
        if len(minors) <= 1:
            return True
        if any(c in "Nn" for c, _ in minors):
            return False
        return len({(s % 8 + s // 8) % 2 for _, s in minors}) == 1


class Game:
    """A game from a start position: moves, repetition counts and the end by the rules."""

    def __init__(self, start):
        self.start = start
        self.positions = [start]
        self.moves = []
        self.counts = {start.key(): 1}

    @property
    def pos(self):
        return self.positions[-1]

    def push(self, m):
        after = self.pos.apply(m)
        self.moves.append(m)
        self.positions.append(after)
        k = after.key()
        self.counts[k] = self.counts.get(k, 0) + 1

    def outcome(self):
        """(result, reason) when the game is over (draws that may be claimed count), else None."""
        pos = self.pos
        if not pos.has_legal_move():
            if pos.in_check():
                return ("0-1", "Black mates") if pos.white else ("1-0", "White mates")
            return "1/2-1/2", "Stalemate"
        if pos.insufficient_material():
            return "1/2-1/2", "Insufficient material"
        if pos.halfmove >= 100:
            return "1/2-1/2", "Fifty-move rule"
        if self.counts[pos.key()] >= 3:
            return "1/2-1/2", "Threefold repetition"
        return None


def perft(pos, depth):
    if depth <= 0:
        return 1
    moves = pos.legal_moves()
    if depth == 1:
        return len(moves)
    return sum(perft(pos.apply(m), depth - 1) for m in moves)
