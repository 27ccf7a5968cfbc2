"""The evaluation network's file and its integer evaluation, shared by the trainer and the reference
evaluator (plain Python: the evaluator runs without numpy or torch).

File layout (little-endian):
  "VELKNNUE", uint32 version 1, uint32 inputs 768, uint32 hidden H, uint32 output buckets B,
  int16 ft_weight[768][H] (feature-major), int16 ft_bias[H], int16 out_weight[B][2H] (the side to
  move's half first), int32 out_bias[B], uint32 description length L, L bytes of UTF-8 text,
  uint64 FNV-1a 64 of every byte before it.

Feature of a piece of colour c, kind k (pawn 0 .. king 5) on square s (a1 = 0 .. h8 = 63) for the
perspective of side P: ((c == P ? 0 : 1) * 6 + k) * 64 + (s if P is White else s ^ 56).
"""

import array
import struct
import sys

MAGIC = b"VELKNNUE"
VERSION = 1
INPUTS = 768
QA = 255
QB = 64
PAD = INPUTS  # the index that pads a position's feature list to MAX_FEATURES
MAX_FEATURES = 32
WHITE, BLACK = 0, 1

KINDS = {"p": 0, "n": 1, "b": 2, "r": 3, "q": 4, "k": 5}


def fnv1a64(data):
    """FNV-1a 64-bit hash of a bytes object."""
    h = 0xCBF29CE484222325
    prime = 0x100000001B3
    mask = 0xFFFFFFFFFFFFFFFF
    for b in memoryview(data):
        h = ((h ^ b) * prime) & mask
    return h


def fen_features(fen):
    """(White-perspective feature indices, side to move) of a FEN's placement and side field."""
    fields = fen.split()
    if len(fields) < 2 or fields[1] not in ("w", "b"):
        raise ValueError("not a FEN: %r" % fen)
    features = []
    rank, file = 7, 0
    for ch in fields[0]:
        if ch == "/":
            rank -= 1
            file = 0
        elif ch.isdigit():
            file += int(ch)
        else:
            kind = KINDS.get(ch.lower())
            if kind is None or rank < 0 or file > 7:
                raise ValueError("bad placement: %r" % fen)
            colour = WHITE if ch.isupper() else BLACK
            features.append((colour * 6 + kind) * 64 + rank * 8 + file)
            file += 1
    if rank != 0 or len(features) > MAX_FEATURES:
        raise ValueError("bad placement: %r" % fen)
    return features, WHITE if fields[1] == "w" else BLACK


class Network:
    """The quantised parameters: ft_weight[768][H], ft_bias[H], out_weight[B][2H] and out_bias[B]
    as lists of Python ints (the trainer passes numpy arrays, which work the same)."""

    def __init__(self, ft_weight, ft_bias, out_weight, out_bias, description):
        self.ft_weight = [[int(v) for v in row] for row in ft_weight]
        self.ft_bias = [int(v) for v in ft_bias]
        self.out_weight = [[int(v) for v in row] for row in out_weight]
        self.out_bias = [int(v) for v in out_bias]
        self.description = description
        self.hidden = len(self.ft_bias)
        self.buckets = len(self.out_bias)
        if len(self.ft_weight) != INPUTS or any(len(r) != self.hidden for r in self.ft_weight):
            raise ValueError("ft_weight must be %d rows of %d" % (INPUTS, self.hidden))
        if len(self.out_weight) != self.buckets or any(len(r) != 2 * self.hidden
                                                       for r in self.out_weight):
            raise ValueError("out_weight must be %d rows of %d" % (self.buckets, 2 * self.hidden))

    def to_bytes(self):
        def int16s(values):
            a = array.array("h", values)
            if sys.byteorder != "little":
                a.byteswap()
            return a.tobytes()

        body = bytearray()
        body += MAGIC
        body += struct.pack("<IIII", VERSION, INPUTS, self.hidden, self.buckets)
        body += int16s(v for row in self.ft_weight for v in row)
        body += int16s(self.ft_bias)
        body += int16s(v for row in self.out_weight for v in row)
        body += struct.pack("<%di" % self.buckets, *self.out_bias)
        text = self.description.encode("utf-8")
        body += struct.pack("<I", len(text)) + text
        body += struct.pack("<Q", fnv1a64(bytes(body)))
        return bytes(body)

    @staticmethod
    def from_bytes(data):
        if len(data) < 24 or data[:8] != MAGIC:
            raise ValueError("not a Velk network file")
        version, inputs, hidden, buckets = struct.unpack_from("<IIII", data, 8)
        if version != VERSION or inputs != INPUTS or not 0 < hidden <= 4096 or not 0 < buckets <= 64:
            raise ValueError("unsupported network: version %d, %d inputs, %d hidden, %d buckets"
                             % (version, inputs, hidden, buckets))
        at = 24
        need = at + 2 * (INPUTS * hidden + hidden + buckets * 2 * hidden) + 4 * buckets + 4
        if len(data) < need + 8:
            raise ValueError("network file too short")

        def take(fmt, count, size):
            nonlocal at
            values = list(struct.unpack_from("<%d%s" % (count, fmt), data, at))
            at += count * size
            return values

        flat = take("h", INPUTS * hidden, 2)
        ft_weight = [flat[i * hidden:(i + 1) * hidden] for i in range(INPUTS)]
        ft_bias = take("h", hidden, 2)
        flat = take("h", buckets * 2 * hidden, 2)
        out_weight = [flat[i * 2 * hidden:(i + 1) * 2 * hidden] for i in range(buckets)]
        out_bias = take("i", buckets, 4)
        (length,) = struct.unpack_from("<I", data, at)
        at += 4
        if len(data) != at + length + 8:
            raise ValueError("network file size does not match its header")
        description = data[at:at + length].decode("utf-8")
        at += length
        (stored,) = struct.unpack_from("<Q", data, at)
        if stored != fnv1a64(data[:at]):
            raise ValueError("network file checksum mismatch")
        return Network(ft_weight, ft_bias, out_weight, out_bias, description)

    def bucket(self, pieces):
        return min(self.buckets - 1, (pieces - 2) * self.buckets // 31)

    def accumulator(self, features):
        acc = list(self.ft_bias)
        for f in features:
            row = self.ft_weight[f]
            for i in range(self.hidden):
                acc[i] += row[i]
        # The engine adds in int16: the weights are clipped so that no sum leaves its range.
        if any(a < -32768 or a > 32767 for a in acc):
            raise ValueError("accumulator out of int16 range")
        return acc

    def evaluate(self, fen):
        """Centipawns for the side to move, exactly as the engine's integer inference."""
        features, stm = fen_features(fen)
        persp = {WHITE: features, BLACK: [black_index(f) for f in features]}
        act = {side: [min(max(a, 0), QA) for a in self.accumulator(persp[side])]
               for side in (WHITE, BLACK)}
        b = self.bucket(len(features))
        w = self.out_weight[b]
        h = self.hidden
        out = self.out_bias[b]
        out += sum(a * x for a, x in zip(act[stm], w[:h]))
        out += sum(a * x for a, x in zip(act[1 - stm], w[h:]))
        return div_toward_zero(out * 400, QA * QB)


def black_index(i):
    """The Black-perspective index of the piece whose White-perspective index is i."""
    colour, kind, square = i // 384, (i // 64) % 6, i % 64
    return ((1 - colour) * 6 + kind) * 64 + (square ^ 56)


def div_toward_zero(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
