#include "search/swap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "board/inline.h"
#include "board/notation.h"
#include "board/position.h"

namespace {

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

struct SwapCase {
    const char *name;
    const char *epd;
    const char *move; // coordinates; a move the king cannot legally make is given as a code
    move_t code;
    int expected;
};

class SwapOffOf : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapOffOf, Exchange) {
    const SwapCase &c = GetParam();
    PositionPtr p(CreatePositionFromEPD(c.epd));
    ASSERT_NE(p, nullptr) << c.epd;
    const move_t move = c.code ? c.code : ParseGSAN(p.get(), c.move);
    ASSERT_NE(move, 0) << c.move;
    const Position before = *p;
    const AtkFrame tables = *Attacks(p.get());
    EXPECT_EQ(SwapOff(p.get(), move), c.expected);
    EXPECT_EQ(std::memcmp(&before, p.get(), sizeof(Position)), 0) << "SwapOff changed the position";
    EXPECT_EQ(std::memcmp(&tables, p->frame, 2 * AtkTableBytes), 0) << "SwapOff changed the tables";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapOffOf,
    ::testing::Values(
        SwapCase{"RookTakesUndefendedPawn", "4k3/8/8/8/3p4/8/8/3RK3 w - -", "d1d4", 0, 100},
        SwapCase{"PawnTakesKnightDefendedByPawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", "e4d5", 0,
                 200},
        SwapCase{"QueenTakesPawnDefendedByPawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - -", "d1d5", 0, -800},
        SwapCase{"KnightForKnightAndBishop", "4k3/8/4b3/3n4/8/2N5/8/3RK3 w - -", "c3d5", 0, 300},
        SwapCase{"RookBatteryAgainstQueen", "3qk3/8/8/3r4/8/8/3R4/3R2K1 w - -", "d2d5", 0, 500},
        SwapCase{"PushOntoKnightAttack", "4k3/8/8/8/2n5/8/4P3/4K3 w - -", "e2e3", 0, -100},
        SwapCase{"PushOntoKnightAttackDefended", "4k3/8/8/8/2n5/8/3PP3/4K3 w - -", "e2e3", 0, 0},
        SwapCase{"PromotionUndefended", "8/4P3/8/8/8/8/k7/4K3 w - -", "e7e8q", 0, 800},
        SwapCase{"PromotionUnderRook", "r7/4P3/8/8/8/8/k7/4K3 w - -", "e7e8q", 0, -100},
        // A capturing promotion gains the victim and the new piece, less the pawn.
        SwapCase{"CapturePromotionUndefended", "1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", 0, 1100},
        SwapCase{"CapturePromotionRecaptured", "1n1rk3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", 0, 200},
        SwapCase{"KingRecaptureRefused", "4k3/3p4/8/1B6/8/8/8/3RK3 w - -", "d1d7", 0, 100},
        SwapCase{"KingTakesDefendedKnight", "4k3/8/8/8/4p3/3n4/4K3/8 w - -", "",
                 MakeMove(e2, d3, CaptureMove), 300 - 10000},
        SwapCase{"QuietMoveToSafeSquare", "4k3/8/8/8/8/8/8/1N2K3 w - -", "b1c3", 0, 0},
        // Black to move: the same balance from the other side.
        SwapCase{"BlackPawnTakesDefendedKnight", "4k3/8/8/4p3/3N4/2P5/8/4K3 b - -", "e5d4", 0, 200},
        // The bishop behind the pawn joins the exchange once the pawn has captured.
        SwapCase{"BishopBehindPawn", "4k3/2n5/8/3r4/4P3/5B2/8/4K3 w - -", "e4d5", 0, 500},
        // Behind a pushed pawn only a bishop or queen is uncovered, never a rook.
        SwapCase{"QueenBehindPushedPawn", "4k3/8/8/8/2n5/8/4P3/4Q1K1 w - -", "e2e3", 0, 0},
        SwapCase{"RookBehindPushedPawnStaysHidden", "4k3/8/8/8/2n5/8/4P3/4R1K1 w - -", "e2e3", 0,
                 -100},
        // Each side recaptures with its least valuable piece first.
        SwapCase{"LeastValuableRecapturesFirst", "4k3/5q2/2p5/3n4/8/1B6/8/3RK3 w - -", "d1d5", 0,
                 -200}),
    [](const ::testing::TestParamInfo<SwapCase> &info) { return std::string(info.param.name); });

} // namespace
