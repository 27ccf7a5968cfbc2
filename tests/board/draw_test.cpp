/*
 * Checks the end-of-game rules on positions that are either played move by move from a start or
 * set up from EPD, then questioned through GameEnd, Repeated and IsPassed. Play changes both the
 * board and the history behind it, so the expected counts depend on the order of calls within a
 * test. GameEnd answers with a result text or null, Repeated with a number whose meaning depends
 * on its second argument. The parameterised suites pair a position or a move with its expected
 * answer.
 */
#include "board/draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"

namespace {

struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

PositionPtr FromEPD(const char *epd) {
    PositionPtr p(CreatePositionFromEPD(epd));
    // EXPECT lets the function go on, so a failed set-up still returns null; callers guard with
    // their own ASSERT_NE before using the pointer. ASSERT cannot stand here, as it needs a
    // function returning void.
    EXPECT_NE(p, nullptr) << epd;
    return p;
}

void Play(Position *p, const std::vector<const char *> &moves) {
    for (const char *text : moves) {
        const move_t move = ParseSAN(p, text);
        // Each text is parsed against the board left by the moves before it. A failed ASSERT
        // leaves only Play: the test itself continues with the moves played so far.
        ASSERT_NE(move, 0) << text;
        DoMove(p, move);
    }
}

std::string EndText(Position *p) {
    const char *text = GameEnd(p);
    // GameEnd gives null while the game goes on. Mapping that to "" lets the tests compare
    // contents and avoids building a string from null.
    return text ? text : "";
}

const std::vector<const char *> KnightsOutAndBack = {"Nf3", "Nf6", "Ng1", "Ng8"};

TEST(Draw, RepetitionCountsEarlierOccurrences) {
    PositionPtr p(InitialPosition());
    EXPECT_EQ(Repeated(p.get(), 0), 0);
    EXPECT_EQ(EndText(p.get()), "");

    Play(p.get(), {"Nf3", "Nf6", "Ng1"});
    // White's knight is home again but Black's still stands on f6, so nothing has recurred until
    // Ng8.
    EXPECT_EQ(Repeated(p.get(), 0), 0);
    Play(p.get(), {"Ng8"});
    EXPECT_EQ(Repeated(p.get(), 0), 1);
    EXPECT_EQ(Repeated(p.get(), 1), 1);
    EXPECT_EQ(EndText(p.get()), "");

    Play(p.get(), KnightsOutAndBack);
    // The starting position now stands for the third time. With 0 the answer stays at 1 however
    // often it occurred, while 1 counts the earlier occurrences, here 2, which is what the draw
    // needs.
    EXPECT_EQ(Repeated(p.get(), 0), 1);
    EXPECT_EQ(Repeated(p.get(), 1), 2);
    EXPECT_EQ(EndText(p.get()), "1/2-1/2 {Draw by repetition}");

    Play(p.get(), KnightsOutAndBack);
    EXPECT_EQ(Repeated(p.get(), 1), 3);
}

TEST(Draw, PawnMoveAndNullMoveCutTheHistory) {
    PositionPtr p(InitialPosition());
    Play(p.get(), KnightsOutAndBack);
    Play(p.get(), {"e4", "e5"});
    Play(p.get(), KnightsOutAndBack);
    EXPECT_EQ(Repeated(p.get(), 1), 1); // only the position after 1. e4 e5

    // This placement has not occurred before with Black to move, so the count is 0. UndoNull must
    // restore the history along with the turn, or the 1 would not come back.
    DoNull(p.get());
    EXPECT_EQ(Repeated(p.get(), 1), 0);
    UndoNull(p.get());
    EXPECT_EQ(Repeated(p.get(), 1), 1);
}

TEST(Draw, FreshSetUpIsNoRepetition) {
    // The set-up names 99 reversible half-moves, but none of them was played here, so there is no
    // earlier position to match and the game is still open.
    PositionPtr p = FromEPD("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99 80");
    EXPECT_EQ(Repeated(p.get(), 0), 0);
    EXPECT_EQ(Repeated(p.get(), 1), 0);
    EXPECT_EQ(EndText(p.get()), "");
}

struct EndCase {
    const char *epd;
    const char *text; // "" while the game goes on
};

class GameEndOf : public ::testing::TestWithParam<EndCase> {};

TEST_P(GameEndOf, SetUpPosition) {
    PositionPtr p = FromEPD(GetParam().epd);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(EndText(p.get()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameEndOf,
    ::testing::Values(
        EndCase{"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Stalemate}"},
        EndCase{"4R1k1/5ppp/8/8/8/8/8/K7 b - -", "1-0 {White mates}"},
        EndCase{"k7/8/8/8/8/8/5PPP/4r1K1 w - -", "0-1 {Black mates}"},
        EndCase{"8/8/4k3/8/8/3K4/8/8 w - -", "1/2-1/2 {Insufficient material}"},
        EndCase{"8/8/4k3/8/8/3K4/8/8 b - -", "1/2-1/2 {Insufficient material}"},
        EndCase{"8/8/4k3/8/8/3K4/7p/8 w - -", ""},
        // Material that can never mate: a lone minor piece, or bishops on one
        // colour only (f1, c8 and h3 are light squares).
        EndCase{"8/8/4k3/8/8/3KN3/8/8 w - -", "1/2-1/2 {Insufficient material}"},
        EndCase{"8/8/8/4k3/8/8/8/4KB2 w - -", "1/2-1/2 {Insufficient material}"},
        EndCase{"2b5/8/8/4k3/8/8/8/4KB2 b - -", "1/2-1/2 {Insufficient material}"},
        EndCase{"8/8/8/4k3/8/7B/8/4KB2 w - -", "1/2-1/2 {Insufficient material}"},
        // Mate is possible, if only with help.
        EndCase{"1b6/8/8/4k3/8/8/8/4KB2 w - -", ""}, EndCase{"8/8/8/4k3/8/8/8/4KBB1 w - -", ""},
        EndCase{"8/8/8/4k3/8/8/8/4KNN1 w - -", ""}, EndCase{"1n6/8/8/4k3/8/8/8/4KN2 w - -", ""},
        EndCase{"1n6/8/8/4k3/8/8/8/4KB2 w - -", ""}, EndCase{"8/8/8/4k3/8/8/8/4KR2 w - -", ""},
        // In check but with a way out.
        EndCase{"4R1k1/5pp1/8/8/8/8/8/K7 b - -", ""},
        EndCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", ""}));

TEST(Draw, MateAfterPlayedMoves) {
    PositionPtr p(InitialPosition());
    Play(p.get(), {"f3", "e5", "g4"});
    EXPECT_EQ(EndText(p.get()), "");
    Play(p.get(), {"Qh4#"});
    EXPECT_EQ(EndText(p.get()), "0-1 {Black mates}");
}

// Rook and king against king: the rook shuffles a1-b1, the black king h8-g8; the hundredth
// reversible half-move is Rb8, which mates: the mate stands.
TEST(Draw, MateOnTheHundredthReversibleMoveStands) {
    const char *start = "7k/8/6K1/8/8/8/8/R7 b - -";
    PositionPtr p = FromEPD(start);
    ASSERT_NE(p, nullptr);
    // 24 cycles of 4 half-moves make 96, and the three after the loop bring the count to 99. No
    // pawn moves and nothing is captured, so the count is never reset.
    for (int cycle = 0; cycle < 24; cycle++)
        Play(p.get(), {"Kg8", "Rb1", "Kh8", "Ra1"});
    Play(p.get(), {"Kg8", "Rb1", "Kh8"});
    EXPECT_EQ(p->act_log->irrev_count, 99);
    EXPECT_EQ(EndText(p.get()), "1/2-1/2 {Draw by repetition}");
    EXPECT_EQ(Repeated(p.get(), 0), 1);

    Play(p.get(), {"Rb8#"});
    EXPECT_EQ(p->act_log->irrev_count, 100);
    // The count is at 100, yet mate must win over the 50 move rule. Rb8 also creates a position
    // not seen before, so the repetition reported one half-move earlier is gone.
    EXPECT_EQ(EndText(p.get()), "1-0 {White mates}");
    EXPECT_EQ(Repeated(p.get(), 0), 0); // the search goes on to find no move: mated
    EXPECT_EQ(Repeated(p.get(), 1), 0);
}

struct FiftyCase {
    const char *move; // White's move with the count at 99
    const char *text;
    // Expected from Repeated with 0: 3 stands for the 50 move rule, as distinct from the 1 given
    // for a repetition.
    int repeated;
};

class FiftyMovesAfter : public ::testing::TestWithParam<FiftyCase> {};

// A pawn move or a capture as the hundredth half-move starts the count again; any other move
// that does not mate ends the game, in the search as at the board.
TEST_P(FiftyMovesAfter, NinetyNineReversibleHalfMoves) {
    PositionPtr p = FromEPD("7k/8/6K1/8/8/8/1P6/R6n b - -");
    ASSERT_NE(p, nullptr);
    Play(p.get(), {"Kg8"});
    // Set by hand to spare the test a long shuffle, and only after Kg8, because DoMove updates the
    // count itself. The next move then either takes it to 100 or starts it again.
    p->act_log->irrev_count = 99;
    Play(p.get(), {GetParam().move});
    EXPECT_EQ(EndText(p.get()), GetParam().text);
    EXPECT_EQ(Repeated(p.get(), 0), GetParam().repeated);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiftyMovesAfter,
                         ::testing::Values(FiftyCase{"b4", "", 0}, FiftyCase{"Rxh1", "", 0},
                                           FiftyCase{"Rc1", "1/2-1/2 {50 move rule}", 3},
                                           FiftyCase{"Kf6", "1/2-1/2 {50 move rule}", 3}));

struct PassedCase {
    const char *epd;
    int square;
    int side;
    bool passed;
};

class IsPassedOf : public ::testing::TestWithParam<PassedCase> {};

TEST_P(IsPassedOf, LooksAheadOnThreeFiles) {
    const PassedCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    // The square and side are passed separately from the position, and no pawn need stand there:
    // one case asks about a7 on a board without Black pawns. For White on e4, d7, f7 and e5 stop
    // the pawn, while g7 is a file too far and d3 is already behind.
    EXPECT_EQ(IsPassed(p.get(), c.square, c.side), c.passed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsPassedOf,
    ::testing::Values(PassedCase{"4k3/8/8/8/4P3/8/8/4K3 w - -", e4, White, true},
                      PassedCase{"4k3/3p4/8/8/4P3/8/8/4K3 w - -", e4, White, false},
                      PassedCase{"4k3/5p2/8/8/4P3/8/8/4K3 w - -", e4, White, false},
                      PassedCase{"4k3/6p1/8/8/4P3/8/8/4K3 w - -", e4, White, true},
                      PassedCase{"4k3/8/8/8/4P3/3p4/8/4K3 w - -", e4, White, true},  // behind it
                      PassedCase{"4k3/8/8/4p3/4P3/8/8/4K3 w - -", e4, White, false}, // blocked
                      PassedCase{"4k3/8/8/8/4P3/8/8/4K3 w - -", a7, Black, true},
                      PassedCase{"4k3/p7/8/8/1P6/8/8/4K3 b - -", a7, Black, false},
                      PassedCase{"4k3/p7/8/8/8/8/1P6/4K3 b - -", a7, Black, false},
                      PassedCase{"4k3/p7/8/8/8/8/2P5/4K3 b - -", a7, Black, true},
                      PassedCase{"4k3/p7/1P6/8/8/8/8/4K3 b - -", a7, Black, false}));

} // namespace
