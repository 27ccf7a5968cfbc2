#include <vector>

#include "eval/king.h"

#include "eval/pawns.h"
#include "eval/score.h"
#include "eval_fixture.h"

namespace {

int KingSafety(const Position *p) {
    PawnFacts pf;
    ScorePawns(p, &pf);
    return ScoreKingSafety(p, SidePhase(p, White), SidePhase(p, Black), pf);
}

int KingPlacement(const Position *p) {
    PawnFacts pf;
    ScorePawns(p, &pf);
    return ScoreKingPlacement(p, SidePhase(p, White), SidePhase(p, Black), pf);
}

TEST_F(EvalTest, InitialPositionKingTermsAreZero) {
    PositionPtr p = Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(KingSafety(p.get()), 0);
    EXPECT_EQ(ScoreDevelopment(p.get()), 0);
    EXPECT_EQ(KingPlacement(p.get()), 0);
}

// Black holds 25 pawns' worth of pieces (ScaleUp 16) and a light-squared bishop; White has only
// pawns, so Black's own weakness is weighted 0 and the term is -4 * 16 * White's weakness.
struct ShelterCase {
    const char *what;
    const char *fen;
    int white_weakness;
};

// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<ShelterCase> ShelterCases() {
    return {
        {"fianchetto with its bishop: g3 counts 1, the bishop takes 1",
         "r1bqr1k1/5ppp/8/8/8/6P1/5PBP/6K1 w - -", 0},
        {"fianchetto without bishops of that colour: 1 + 2, doubled by the queen",
         "r1bqr1k1/5ppp/8/8/8/6P1/5P1P/6K1 w - -", 2 * (1 + 2)},
        {"the same without the black queen counts half", "rrbrr1k1/5ppp/8/8/8/6P1/5P1P/6K1 w - -",
         1 + 2},
        // f and h hold only black pawns: half open twice for White.
        {"king on e1 uses the king wing", "rrbr1rk1/ppp2ppp/8/8/8/8/PPP3P1/4K3 w - -",
         ScaleHalfOpenFilesMine[2]},
    };
}

TEST_F(EvalTest, ShelterWeaknessOfTheWhiteKing) {
    for (const ShelterCase &c : ShelterCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        ASSERT_EQ(ScaleUp[SidePhase(p.get(), Black)], 16) << c.what;
        ASSERT_EQ(ScaleUp[SidePhase(p.get(), White)], 0) << c.what;
        EXPECT_EQ(KingSafety(p.get()), -4 * 16 * c.white_weakness) << c.what;
    }
}

TEST_F(EvalTest, KingOnE1IgnoresTheQueenWing) {
    PositionPtr p = Load("rrbr1rk1/ppp2ppp/8/8/8/8/PPP3P1/4K3 w - -");
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(pf.white_queen_side, 0);
    EXPECT_EQ(pf.white_king_side, ScaleHalfOpenFilesMine[2]);
}

TEST_F(EvalTest, BlackShelterIsWeightedByWhiteMaterial) {
    // The mirror of the fianchetto case without bishops: Black's weakness 3, doubled by the queen.
    PositionPtr p = Load("6k1/5p1p/6p1/8/8/8/5PPP/R1BQR1K1 b - -");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KingSafety(p.get()), 4 * 16 * 2 * 3);
}

TEST_F(EvalTest, KingPlacementBlendsTables) {
    // Pawns only on files a-d. White has queen and rook (phase 16: ScaleDown 12, ScaleUp 4) and
    // Black has nothing, so White's king uses the endgame table alone.
    PositionPtr p = Load("8/p2k4/8/8/8/1K6/P7/4QR2 w - -");
    ASSERT_NE(p, nullptr);
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(pf.flags & (PawnsOnKingSide | PawnsOnQueenSide), PawnsOnQueenSide);
    const int white = KingPosEndgameQueenSide[b3];
    const int black = (12 * KingPosEndgameQueenSide[d7 ^ 56] + 4 * KingPosMiddlegame[d7 ^ 56]) >> 4;
    EXPECT_EQ(KingPlacement(p.get()), white - black);
}

TEST_F(EvalTest, KingPlacementTableChoice) {
    // Pawns on both wings or on none: the plain endgame table; only the king wing: its table.
    PositionPtr both = Load("8/p5p1/2k5/8/8/8/P5PK/8 w - -");
    EXPECT_EQ(KingPlacement(both.get()), KingPosEndgame[h2] - KingPosEndgame[c6 ^ 56]);
    PositionPtr king_side = Load("4k3/6p1/8/8/8/8/6P1/1K6 w - -");
    EXPECT_EQ(KingPlacement(king_side.get()),
              KingPosEndgameKingSide[b1] - KingPosEndgameKingSide[e8 ^ 56]);
    PositionPtr none = Load("8/8/8/3k4/8/8/8/1K6 w - -");
    EXPECT_EQ(KingPlacement(none.get()), KingPosEndgame[b1] - KingPosEndgame[d5 ^ 56]);
}

struct DevelopmentCase {
    const char *what;
    const char *fen;
    int score;
};

// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<DevelopmentCase> DevelopmentCases() {
    return {
        {"queen sortie to a4", "rnbqkbnr/pppppppp/8/8/Q7/8/PPPPPPPP/RNB1KBNR w KQkq -",
         QueenPosDevelopment[a4]},
        {"bishop in front of the e2 pawn", "rnbqkbnr/pppppppp/8/8/8/4B3/PPPPPPPP/RN1QKBNR w KQkq -",
         PawnDevelopmentBlocked},
        {"knight in front of the d7 pawn", "r1bqkbnr/pppppppp/3n4/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         -PawnDevelopmentBlocked},
        {"white king castled, black king home",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w kq -", -Development},
        {"queen on c2", "rnbqkbnr/pppppppp/8/8/8/8/PPQPPPPP/RNB1KBNR w KQkq -",
         QueenPosDevelopment[c2]},
    };
}

TEST_F(EvalTest, DevelopmentTerms) {
    for (const DevelopmentCase &c : DevelopmentCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        EXPECT_EQ(ScoreDevelopment(p.get()), c.score) << c.what;
    }
}

TEST_F(EvalTest, DevelopmentCountsOnlyInTheOpening) {
    PositionPtr p = Root("rnbqkbnr/pppppppp/8/8/Q7/8/PPPPPPPP/RNB1KBNR w KQkq -");
    ASSERT_EQ(RootGamePhase, Opening);
    const int opening = ScoreRawForWhite(p.get());
    RootGamePhase = Middlegame;
    const int middlegame = ScoreRawForWhite(p.get());
    EXPECT_EQ(opening - middlegame, -200);
}

} // namespace
