#include <vector>

#include "eval/score.h"

#include "eval/king.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/threats.h"
#include "eval_fixture.h"
#include "search/hashtable.h"

namespace {

const char *const InitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Every term the driver adds, without the opposite-bishop reduction.
int TermSum(const Position *p) {
    PawnFacts pf;
    int s = MaterialBalance(p) + ScorePawns(p, &pf);
    const int wphase = SidePhase(p, White), bphase = SidePhase(p, Black);
    s += ScoreKingSafety(p, wphase, bphase, pf) + ScorePassedPawns(p, wphase, bphase, pf);
    s += ScoreTrappedBishops(p);
    if (RootGamePhase == Opening) s += ScoreDevelopment(p);
    s += ScoreKingPlacement(p, wphase, bphase, pf) + ScoreKingBlocksRook(p);
    s += ScoreKnights(p, wphase, bphase, pf) + ScoreBishops(p, wphase, bphase);
    s += ScoreRooks(p, wphase, bphase) + ScoreQueens(p, wphase, bphase);
    s += ScoreThreats(p, wphase, bphase) + ScoreKingAttack(p, wphase, bphase);
    return s;
}

TEST(Quantise, RoundsToSixteenthsSymmetrically) {
    const int cases[][2] = {{0, 0},      {1, 0},       {7, 0},     {8, 0},     {9, 16},
                            {16, 16},    {23, 16},     {24, 16},   {25, 32},   {-1, 0},
                            {-8, 0},     {-9, -16},    {-16, -16}, {-24, -16}, {-25, -32},
                            {1000, 992}, {-1000, -992}};
    for (const auto &c : cases) {
        EXPECT_EQ(QuantiseScore(c[0]), c[1]) << c[0];
        EXPECT_EQ(QuantiseScore(-c[0]), -c[1]) << c[0];
    }
}

TEST_F(EvalTest, InitialPositionScoresZero) {
    PositionPtr p = Root(InitialFen);
    EXPECT_EQ(ScoreRawForWhite(p.get()), 0);
    EXPECT_EQ(ScorePositionForWhite(p.get()), 0);
    EXPECT_EQ(SidePhase(p.get(), White), 31); // 36 pawns' worth, clamped
    EXPECT_EQ(SidePhase(p.get(), Black), 31);
}

TEST_F(EvalTest, SideToMoveViewIsTheNegationForBlack) {
    PositionPtr p = Root("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq -");
    const int white_view = ScorePositionForWhite(p.get());
    EXPECT_EQ(white_view % 16, 0);
    EXPECT_EQ(ScorePosition(p.get()), -white_view);
    PositionPtr q = Root("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
    EXPECT_EQ(ScorePosition(q.get()), ScorePositionForWhite(q.get()));
}

TEST_F(EvalTest, ScoreCacheAnswersRepeatedEvaluations) {
    PositionPtr p = Root("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    const unsigned tries = STry, hits = SHit;
    const int first = ScorePositionForWhite(p.get());
    EXPECT_EQ(SHit, hits);
    EXPECT_EQ(ScorePositionForWhite(p.get()), first);
    EXPECT_EQ(STry, tries + 2);
    EXPECT_EQ(SHit, hits + 1);
    EXPECT_EQ(first, QuantiseScore(ScoreRawForWhite(p.get())));
}

struct BishopCase {
    const char *what;
    const char *fen;
    bool reduced;
};

// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<BishopCase> BishopCases() {
    return {
        {"light against dark bishop", "4k3/pp2b3/8/8/2P5/8/PP2B3/4K3 w - -", true},
        {"both light-squared", "4k3/pp1b4/8/8/2P5/8/PP2B3/4K3 w - -", false},
        {"a knight besides the bishop", "4k3/pp2b3/8/8/2P5/8/PP2B3/4KN2 w - -", false},
        {"dark against light bishop", "4k3/pp1b4/8/8/2P5/8/PP1B4/4K3 w - -", true},
        // A pair against one bishop is no opposite-bishop ending, whichever colour the single one
        // has (the colour-mirrored twin swaps the square colours).
        {"pair against a dark-squared bishop", "4k3/pp2b3/8/8/2P5/8/PP2B3/2B1K3 w - -", false},
        {"pair against a light-squared bishop", "4k3/pp1b4/8/8/2P5/8/PP2B3/2B1K3 w - -", false},
        {"light bishop against a pair", "2b1k3/pp2b3/8/8/2P5/8/PP2B3/4K3 w - -", false},
    };
}

TEST_F(EvalTest, OppositeBishopsReduceTheWholeScore) {
    for (const BishopCase &c : BishopCases()) {
        PositionPtr p = Root(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        const int sum = TermSum(p.get());
        ASSERT_NE(sum, 0) << c.what;
        EXPECT_EQ(ScoreRawForWhite(p.get()), c.reduced ? sum * 4 / 5 : sum) << c.what;
    }
}

TEST_F(EvalTest, RootPhaseIsPrintedAtLevelTwo) {
    PositionPtr p = Load(InitialFen);
    Verbosity = 3;
    testing::internal::CaptureStdout();
    InitScore(p.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GamePhase: Opening\n");
    EXPECT_EQ(RootGamePhase, Opening);

    // Full material, but no castling right and no minor piece at home.
    PositionPtr q = Load("r3k2r/pppqbppp/2np1n2/4p3/4P3/2NP1N2/PPPQBPPP/R3K2R w - -");
    testing::internal::CaptureStdout();
    InitScore(q.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GamePhase: Middlegame\n");
    EXPECT_EQ(RootGamePhase, Middlegame);
    Verbosity = 2;
    testing::internal::CaptureStdout();
    InitScore(q.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(EvalTest, RootPhaseNeedsMoreThan37Pawns) {
    // Castling rights and minors at home, but 25 + 12.5 = 37.5 pawns of pieces in all.
    Root("rn2kb2/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQq -");
    EXPECT_EQ(RootGamePhase, Middlegame);
    Root("rnb1kb2/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQq -");
    EXPECT_EQ(RootGamePhase, Opening);
}

TEST_F(EvalTest, PawnTablesOnOppositeWings) {
    // Case A: White's king on c1, Black's on g8, no castling, both sides with heavy pieces. Each
    // side's storm is on the enemy king's wing: White's on files f-h, Black's on files a-c.
    Root("r2q1rk1/8/8/8/8/8/8/2KRQ2R w - -");
    for (int sq = a2; sq <= h7; sq++) {
        const int f = SquareFile(sq), r = SquareRank(sq);
        const int wstorm = f >= 5 ? PawnStorm : 0, bstorm = f <= 2 ? PawnStorm : 0;
        EXPECT_EQ(WPawnPos[sq], (r - 1) * (PawnAdvanceMiddlegame[7 - f] + wstorm) +
                                    (sq == d2 || sq == e2 ? CrampingPawn : 0))
            << sq;
        EXPECT_EQ(BPawnPos[sq], (6 - r) * (PawnAdvanceMiddlegame[f] + bstorm) +
                                    (sq == d7 || sq == e7 ? CrampingPawn : 0))
            << sq;
    }
    // Case B, the mirror: White's king on g1, Black's on b8.
    Root("1kr1qr2/8/8/8/8/8/8/R2Q1RK1 w - -");
    EXPECT_EQ(WPawnPos[b4], 2 * (PawnAdvanceMiddlegame[1] + PawnStorm));
    EXPECT_EQ(BPawnPos[b5], 2 * PawnAdvanceMiddlegame[6]);
    EXPECT_EQ(BPawnPos[g5], 2 * (PawnAdvanceMiddlegame[1] + PawnStorm));
    EXPECT_EQ(WPawnPos[g4], 2 * PawnAdvanceMiddlegame[6]);
}

TEST_F(EvalTest, PawnTablesBySideAndMaterial) {
    // King on g1 facing full material, no castling: the middlegame row, g4 worth 2 x 0.
    Root("r2qk2r/8/8/8/8/8/8/R2Q2K1 w - -");
    EXPECT_EQ(WPawnPos[g4], 0);
    EXPECT_EQ(WPawnPos[e4], 2 * PawnAdvanceMiddlegame[4]);
    EXPECT_EQ(WPawnPos[a1], 0);
    EXPECT_EQ(WPawnPos[a8], 0);
    EXPECT_EQ(WPawnPos[d2], CrampingPawn);
    EXPECT_EQ(BPawnPos[e7], CrampingPawn);
    // Black down to rook and knight: every white pawn gets 10 per step.
    Root("1n2k2r/8/8/8/8/8/8/R2QK2R w Kk -");
    EXPECT_EQ(WPawnPos[a4], 20);
    EXPECT_EQ(WPawnPos[h6], 40);
    EXPECT_EQ(WPawnPos[e3], 10);
    // Black may still castle and faces heavy pieces: the opening row (e8 counts as king side).
    EXPECT_EQ(BPawnPos[h6], PawnAdvanceOpening[7]);
}

TEST_F(EvalTest, MaxPosFollowsTheLargestPositionalPart) {
    PositionPtr runner = Root("7k/8/8/P7/8/8/8/K7 w - -");
    EXPECT_EQ(MaxPos, MaxPosInit);
    const int d = ScoreRawForWhite(runner.get()) - MaterialBalance(runner.get());
    ASSERT_GT(d, MaxPosInit + 100);
    ScorePositionForWhite(runner.get());
    EXPECT_EQ(MaxPos, d);

    // A small excess grows by at least 100.
    PositionPtr again = Root("7k/8/8/P7/8/8/8/K7 w - -");
    MaxPos = d - 10;
    ScorePositionForWhite(again.get());
    EXPECT_EQ(MaxPos, d + 90);

    // A quiet position decays it toward the start value.
    PositionPtr quiet = Load(InitialFen);
    const int before = MaxPos;
    ScorePositionForWhite(quiet.get());
    EXPECT_EQ(MaxPos, (31 * before + 2000) >> 5);
}

// A score served from the cache moves MaxPos as computing it did: otherwise the margins would
// depend on which keys the cache holds, and a position and its mirror would be searched apart.
TEST_F(EvalTest, MaxPosFollowsCachedScoresToo) {
    PositionPtr runner = Root("7k/8/8/P7/8/8/8/K7 w - -");
    const int computed = ScorePositionForWhite(runner.get());
    const int grown = MaxPos;
    ASSERT_GT(grown, MaxPosInit);
    MaxPos = MaxPosInit;
    EXPECT_EQ(ScorePositionForWhite(runner.get()), computed);
    EXPECT_EQ(MaxPos, grown);
}

} // namespace
