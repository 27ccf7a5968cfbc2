#include <vector>

#include "eval/pawns.h"

#include <algorithm>
#include <iterator>

#include "eval/score.h"
#include "eval_fixture.h"
#include "search/hashtable.h"

namespace {

// Structure terms alone: with the root pawn tables zeroed, ScorePawns holds only the named terms.
class PawnStructure : public EvalTest {
  protected:
    void SetUp() override {
        EvalTest::SetUp();
        std::copy(std::begin(WPawnPos), std::end(WPawnPos), saved_w_);
        std::copy(std::begin(BPawnPos), std::end(BPawnPos), saved_b_);
        std::fill(std::begin(WPawnPos), std::end(WPawnPos), 0);
        std::fill(std::begin(BPawnPos), std::end(BPawnPos), 0);
    }
    void TearDown() override {
        std::copy(std::begin(saved_w_), std::end(saved_w_), WPawnPos);
        std::copy(std::begin(saved_b_), std::end(saved_b_), BPawnPos);
        EvalTest::TearDown();
    }

  private:
    int saved_w_[64], saved_b_[64];
};

struct StructureCase {
    const char *what;
    const char *fen;
    int score;
};

// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<StructureCase> StructureCases() {
    return {
        {"no pawns", "4k3/8/8/8/8/8/8/4K3 w - -", 0},
        {"initial position: duos cancel", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         0},
        {"doubled: only the rear d2 pawn", "4k3/8/8/8/8/3P4/2PP4/4K3 w - -", DoubledPawn + PawnDuo},
        {"isolated a-pawn", "4k3/8/8/8/8/8/P7/4K3 w - -", IsolatedPawn[0]},
        {"isolated black h-pawn", "4k3/7p/8/8/8/8/8/4K3 w - -", -IsolatedPawn[7]},
        {"backward e3 (black f5 isolated)", "4k3/8/8/5p2/3P4/4P3/8/4K3 w - -",
         BackwardPawn - IsolatedPawn[5]},
        {"hidden backward e3 behind black e7", "4k3/4p3/8/5p2/3P4/4P3/8/4K3 w - -",
         HiddenBackwardPawn},
        {"one duo from c4", "4k3/8/8/8/2PP4/8/8/4K3 w - -", PawnDuo},
        // King-wing pawn counts differ (1 v 2), so the queen-wing files count: White holds a and b,
        // Black only a (doubled). The queen-wing counts are equal (2 v 2): no second comparison.
        {"majority by files of the other wing", "4k3/p4pp1/p7/8/8/8/PP3P2/4K3 w - -",
         PawnMajority + PawnDuo + IsolatedPawn[5] - DoubledPawn - 2 * IsolatedPawn[0] - PawnDuo},
    };
}

TEST_F(PawnStructure, NamedTermsOfTheStructure) {
    for (const StructureCase &c : StructureCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        PawnFacts pf;
        EXPECT_EQ(ScorePawns(p.get(), &pf), c.score) << c.what;
    }
}

TEST_F(PawnStructure, NoPawnsGivesOpenShelterAndNoFacts) {
    PositionPtr p = Load("4k3/8/8/8/8/8/8/4K3 w - -");
    PawnFacts pf;
    EXPECT_EQ(ScorePawns(p.get(), &pf), 0);
    EXPECT_EQ(pf.white_passers, 0u);
    EXPECT_EQ(pf.black_passers, 0u);
    EXPECT_EQ(pf.flags, 0);
    for (int field :
         {pf.white_king_side, pf.black_king_side, pf.white_queen_side, pf.black_queen_side})
        EXPECT_EQ(field, ScaleOpenFiles[3]);
}

TEST_F(PawnStructure, InitialPositionHasHealthyShelterBothWings) {
    PositionPtr p = Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(pf.flags, PawnsOnKingSide | PawnsOnQueenSide);
    EXPECT_EQ(pf.white_king_side, 0);
    EXPECT_EQ(pf.black_king_side, 0);
    EXPECT_EQ(pf.white_queen_side, 0);
    EXPECT_EQ(pf.black_queen_side, 0);
    EXPECT_EQ(pf.white_passers | pf.black_passers, 0u);
}

struct ShelterCase {
    const char *what;
    const char *fen;
    int white_king_side, black_king_side, white_queen_side, black_queen_side, flags;
};

// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<ShelterCase> ShelterCases() {
    return {
        // f2 g3 h2 against f7 g7 h7: only the g3 pawn is a step out.
        {"fianchetto", "4k3/5ppp/8/8/8/6P1/5P1P/4K3 w - -", 1, 0, 16, 16,
         PawnsOnKingSide | FianchettoWhiteKingSide},
        {"g2 at home", "4k3/5ppp/8/8/8/8/5PPP/4K3 w - -", 0, 0, 16, 16, PawnsOnKingSide},
        {"g4 two steps out", "4k3/5ppp/8/8/6P1/8/5P1P/4K3 w - -", 2, 0, 16, 16, PawnsOnKingSide},
        // Only a black pawn on g: half open for White (mine 4), for Black the opponent's (yours 2).
        {"g-file held by Black only", "4k3/5ppp/8/8/8/8/5P1P/4K3 w - -", ScaleHalfOpenFilesMine[1],
         ScaleHalfOpenFilesYours[1], 16, 16, PawnsOnKingSide},
        // One open file (a) and two black pawns at home on b, c: White has b, c half open.
        {"queen wing", "4k3/1pp5/8/8/8/8/8/4K3 w - -", 16, 16,
         ScaleOpenFiles[1] + ScaleHalfOpenFilesMine[2],
         ScaleOpenFiles[1] + ScaleHalfOpenFilesYours[2], PawnsOnQueenSide},
        {"black queen-side fianchetto", "4k3/p1p5/1p6/8/8/8/PPP5/4K3 w - -", 16, 16, 0, 1,
         PawnsOnQueenSide | FianchettoBlackQueenSide},
        {"queen's pawn opening", "4k3/8/8/3p4/3P4/8/8/4K3 w - -", 16, 16, ScaleOpenFiles[3],
         ScaleOpenFiles[3], PawnsOnQueenSide | QueensPawnOpening},
    };
}

TEST_F(PawnStructure, ShelterCountsAndPatternFlags) {
    for (const ShelterCase &c : ShelterCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        PawnFacts pf = Facts(p.get());
        EXPECT_EQ(pf.white_king_side, c.white_king_side) << c.what;
        EXPECT_EQ(pf.black_king_side, c.black_king_side) << c.what;
        EXPECT_EQ(pf.white_queen_side, c.white_queen_side) << c.what;
        EXPECT_EQ(pf.black_queen_side, c.black_queen_side) << c.what;
        EXPECT_EQ(pf.flags, c.flags) << c.what;
    }
}

TEST_F(PawnStructure, PassersAreFoundForBothColours) {
    // White d4 and black a6 run free; e3 and f5 each have an enemy pawn ahead on a next file.
    PositionPtr p = Load("4k3/8/p7/5p2/3P4/4P3/8/4K3 w - -");
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(pf.white_passers, SetMask(d4));
    EXPECT_EQ(pf.black_passers, SetMask(a6));
}

TEST_F(EvalTest, PawnCacheAnswersTheSecondProbe) {
    PositionPtr p = Root("4k3/pp3ppp/8/3p4/3P4/8/PP3PPP/4K3 w - -");
    PawnFacts first, second;
    unsigned tries = PTry, hits = PHit;
    int s1 = ScorePawnsHashed(p.get(), &first);
    EXPECT_EQ(PTry, tries + 1);
    EXPECT_EQ(PHit, hits);
    int s2 = ScorePawnsHashed(p.get(), &second);
    EXPECT_EQ(PTry, tries + 2);
    EXPECT_EQ(PHit, hits + 1);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(first.white_passers, second.white_passers);
    EXPECT_EQ(first.flags, second.flags);
    EXPECT_EQ(first.white_king_side, second.white_king_side);
    EXPECT_EQ(first.black_queen_side, second.black_queen_side);
    PawnFacts fresh;
    EXPECT_EQ(ScorePawns(p.get(), &fresh), s1);
}

} // namespace
