#!/usr/bin/env python3
"""The network file of tools/nnue: its checksum, reading back what was written, refusing damaged
files, and the integer evaluation the engine's inference is compared with."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "nnue"))

from nnue_file import INPUTS, Network, fnv1a64  # noqa: E402


def zero_net(hidden, description="test"):
    return Network([[0] * hidden for _ in range(INPUTS)], [0] * hidden,
                   [[0] * (2 * hidden)], [0], description)


def random_net(rng, hidden):
    ft = [[rng.randint(-500, 500) for _ in range(hidden)] for _ in range(INPUTS)]
    return Network(ft, [rng.randint(-500, 500) for _ in range(hidden)],
                   [[rng.randint(-127, 127) for _ in range(2 * hidden)]],
                   [rng.randint(-100000, 100000)], "random")


def mirror(fen):
    """The same position with the colours exchanged and the board turned over."""
    placement, side = fen.split()[:2]
    ranks = placement.split("/")[::-1]
    return "/".join(r.swapcase() for r in ranks) + (" b" if side == "w" else " w") + " - - 0 1"


class NetworkFile(unittest.TestCase):
    def test_fnv1a64_known_values(self):
        self.assertEqual(fnv1a64(b""), 0xCBF29CE484222325)
        self.assertEqual(fnv1a64(b"a"), 0xAF63DC4C8601EC8C)
        self.assertEqual(fnv1a64(b"foobar"), 0x85944171F73967E8)

    def test_written_file_reads_back_and_damage_is_refused(self):
        rng = random.Random(3)
        net = random_net(rng, 4)
        data = net.to_bytes()
        self.assertEqual(data[:8], b"VELKNNUE")
        self.assertEqual(len(data), 24 + 2 * (768 * 4 + 4 + 8) + 4 + 4 + len("random") + 8)
        back = Network.from_bytes(data)
        self.assertEqual((back.ft_weight, back.ft_bias, back.out_weight, back.out_bias,
                          back.description),
                         (net.ft_weight, net.ft_bias, net.out_weight, net.out_bias, "random"))
        flipped = bytearray(data)
        flipped[100] ^= 1
        cases = [(bytes(flipped), "checksum"), (data[:-1], "size"), (data[:200], "too short"),
                 (b"VELKNNUX" + data[8:], "not a Velk"), (data + b"\0", "size")]
        for damaged, message in cases:
            with self.assertRaises(ValueError) as e:
                Network.from_bytes(damaged)
            self.assertIn(message, str(e.exception))

    def test_integer_evaluation_by_hand(self):
        # One hidden unit. White king e1 (White's feature 5*64+4 = 324, Black's own-king feature
        # of the king on e8 is the same), white pawn e2 (White's 12, Black's (6+0)*64+52 = 436).
        net = zero_net(1)
        net.ft_bias = [10]
        net.ft_weight[324] = [20]
        net.ft_weight[12] = [100]
        net.ft_weight[436] = [-50]
        net.out_weight = [[3, -2]]
        # White's accumulator 10 + 20 + 100 = 130, Black's 10 + 20 - 50 = -20, clipped to 0.
        cases = [(1000, "w", (130 * 3 + 1000) * 400 // (255 * 64)),  # 1390 -> 34
                 (1000, "b", (-130 * 2 + 1000) * 400 // (255 * 64)),  # 740 -> 18
                 (-2000, "b", -55)]  # -2260 * 400 / 16320 = -55.4: toward zero, not -56
        for bias, side, cp in cases:
            net.out_bias = [bias]
            self.assertEqual(net.evaluate("4k3/8/8/8/8/8/4P3/4K3 %s - - 0 1" % side), cp)

    def test_evaluation_is_colour_symmetric(self):
        rng = random.Random(7)
        net = random_net(rng, 8)
        for fen in ["rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
                    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"]:
            self.assertEqual(net.evaluate(fen), net.evaluate(mirror(fen)), fen)

    def test_bad_positions_are_refused(self):
        net = zero_net(1)
        for fen in ["", "8/8/8 w", "4k3/8/8/8/8/8/8/4K3 x", "4k3/8/8/8/8/8/8/4X3 w"]:
            with self.assertRaises(ValueError):
                net.evaluate(fen)


if __name__ == "__main__":
    unittest.main()
