/*
 * Tests the knight, bishop, rook, queen, trapped-bishop and shut-in-rook terms one at a time
 * against numbers worked out by hand. A row holds a term, a position and the expected score from
 * White's view; the test loads the position and hands it to a dispatcher, which derives the phases
 * and pawn facts and calls the one scoring function. The rows must be built inside the running
 * test, because their expected values read global weights that the EvalTest fixture replaces in
 * SetUp.
 */
#include <vector>

#include "eval/pieces.h"

#include "eval/pawns.h"
#include "eval/score.h"
#include "eval_fixture.h"

namespace {

enum class Term { Knights, Bishops, Rooks, Queens, TrappedBishops, KingBlocksRook };

// Runs one term as the full evaluation would. The phases are each side's own piece material, so
// the scoring functions can weigh a piece by what the opponent still has. ScorePawns has to run
// before ScoreKnights, which reads the pawn facts.
int ScoreTerm(Term term, const Position *p) {
    const int wphase = SidePhase(p, White), bphase = SidePhase(p, Black);
    PawnFacts pf;
    ScorePawns(p, &pf);
    switch (term) {
    case Term::Knights:
        return ScoreKnights(p, wphase, bphase, pf);
    case Term::Bishops:
        return ScoreBishops(p, wphase, bphase);
    case Term::Rooks:
        return ScoreRooks(p, wphase, bphase);
    case Term::Queens:
        return ScoreQueens(p, wphase, bphase);
    case Term::TrappedBishops:
        return ScoreTrappedBishops(p);
    case Term::KingBlocksRook:
        return ScoreKingBlocksRook(p);
    }
    // Reached only for a value outside the enumerators, since each named term returns from the
    // switch.
    return 0;
}

struct PieceCase {
    const char *what;
    Term term;
    const char *fen;
    int score;
};

// Black's kings-and-pawns-only positions put bphase at 0, which silences White's proximity and
// scaled tables; "rqr1kb2" style back ranks hold 25 pawns' worth and make ScaleUp 16.
// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<PieceCase> PieceCases() {
    // Sliding mobility is counted relative to 7 squares. In the row with bishops on c1 and e3, c1
    // reaches b2, a3 and d2, giving 3 - 7, and e3 reaches 10 squares, giving 10 - 7. The knight
    // rows carry no mobility share, so they match only while the hand-set KnightMobility is 0.
    return {
        {"initial knights cancel", Term::Knights,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
        {"initial bishops cancel", Term::Bishops,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
        {"initial rooks cancel", Term::Rooks,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
        // Knight a1, seven squares from the king on e8, ScaleUp 16: (7 * -3 * 16) >> 4 = -21.
        {"knight far from the enemy king", Term::Knights, "rbq1k2r/8/8/8/8/8/8/N3K3 w - -",
         KnightPos[a1] - 21},
        {"knight outpost d5", Term::Knights, "4k3/p7/8/3N4/8/8/8/4K3 w - -",
         KnightPos[d5] + KnightOutpost[d5]},
        {"knight on d5 facing an e6 pawn", Term::Knights, "4k3/8/4p3/3N4/8/8/8/4K3 w - -",
         KnightPos[d5]},
        {"black knight mirrors", Term::Knights, "4k3/8/8/8/3n4/8/P7/4K3 w - -",
         -KnightPos[d5] - KnightOutpost[d5]},
        {"knight blocks the c-pawn", Term::Knights, "4k3/8/8/3p4/3P4/2N5/2P5/4K3 w - -",
         KnightPos[c3] + KnightBlocksCPawn},
        {"rook on an open file, mobility 14", Term::Rooks, "7k/8/8/8/3R4/8/8/K7 w - -",
         RookOnOpenFile + RookMobility * 7},
        {"rook on a half-open file, mobility 13", Term::Rooks, "7k/3p4/8/8/3R4/8/8/K7 w - -",
         RookOnSemiOpenFile + RookMobility * 6},
        // d1 sees d4 ahead (connected); d4 has 13 squares, d1 has b1, c1, e1-h1, d2, d3.
        {"doubled rooks: only the rear one connects", Term::Rooks, "7k/8/8/8/3R4/8/8/K2R4 w - -",
         RookConnected + 2 * RookOnOpenFile + RookMobility * (8 - 7) + RookMobility * (13 - 7)},
        // Rook a7 sees a8, a1-a6 and b7-h7.
        {"rook on the seventh", Term::Rooks, "7k/R7/8/8/8/8/8/4K3 w - -",
         RookOnOpenFile + RookMobility * (14 - 7) + RookOn7thRank},
        {"bishops on one colour: no pair", Term::Bishops, "4k3/8/8/8/8/4B3/8/2B1K3 w - -",
         BishopMobility * (3 - 7) + BishopMobility * (10 - 7)},
        {"bishop pair", Term::Bishops, "4k3/8/8/8/8/3B4/8/2B1K3 w - -",
         BishopPair[0] + BishopMobility * (7 - 7) + BishopMobility * (11 - 7)},
        {"queen table", Term::Queens, "4k3/8/8/8/3Q4/8/8/4K3 w - -", QueenPos[d4]},
        {"trapped bishop a7", Term::TrappedBishops, "4k3/B1p5/1p6/8/8/8/8/4K3 w - -",
         BishopTrapped},
        {"bishop a7, b6 undefended", Term::TrappedBishops, "4k3/B7/1p6/8/8/8/8/4K3 w - -", 0},
        {"black bishop h2 trapped", Term::TrappedBishops, "4k3/8/8/8/8/6P1/5P1b/4K3 w - -",
         -BishopTrapped},
        {"king g1 shuts in rook h1", Term::KingBlocksRook, "4k3/8/8/8/8/8/8/6KR w - -",
         KingBlocksRook},
        {"castled king g1, rook f1", Term::KingBlocksRook, "4k3/8/8/8/8/8/8/5RK1 w - -", 0},
        {"black king b8, rook a8", Term::KingBlocksRook, "rk6/8/8/8/8/8/8/4K3 w - -",
         -KingBlocksRook},
    };
}

// A position that fails to load ends the test, because the pointer is used next. A wrong score is
// only recorded, so one run reports all the rows that disagree.
TEST_F(EvalTest, PieceTerms) {
    for (const PieceCase &c : PieceCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        EXPECT_EQ(ScoreTerm(c.term, p.get()), c.score) << c.what;
    }
}

} // namespace
