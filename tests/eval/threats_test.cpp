#include <vector>

#include "eval/threats.h"

#include "eval/score.h"
#include "eval_fixture.h"

namespace {

// Distinct values for every threat and check weight, so that each case's sum names its entries.
// The fixture's hand-set weights are restored after each test.
class ThreatTest : public EvalTest {
  protected:
    void SetUp() override {
        EvalTest::SetUp();
        int *const tables[] = {ThreatByPawnMiddlegame,
                               ThreatByPawnEndgame,
                               ThreatByMinorMiddlegame,
                               ThreatByMinorEndgame,
                               ThreatByRookMiddlegame,
                               ThreatByRookEndgame,
                               ThreatByKingMiddlegame,
                               ThreatByKingEndgame,
                               HangingMiddlegame,
                               HangingEndgame,
                               SafeCheck};
        int k = 1;
        for (int *t : tables) {
            for (int i = 0; i < 6; i++)
                t[i] = 1000 * k + 16 * i;
            k++;
        }
    }
};

struct Case {
    const char *what;
    const char *fen;
    int score;
};

// Each case's position scored by term (ScoreThreats or ScoreKingAttack) at its sides' phases.
void ExpectScores(const std::vector<Case> &cases, int (*term)(const Position *, int, int)) {
    for (const Case &c : cases) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        EXPECT_EQ(term(p.get(), SidePhase(p.get(), White), SidePhase(p.get(), Black)), c.score)
            << c.what;
    }
}

// The attacked side's phases: a knight or a rook (phase 3 or 5) leaves the endgame values alone,
// a queen, two rooks and a bishop (phase 25) the middlegame values.
TEST_F(ThreatTest, ThreatsByAttackerAndTarget) {
    const std::vector<Case> cases = {
        {"pawn attacks an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - -",
         ThreatByPawnEndgame[Knight] + HangingEndgame[Knight]},
        {"knight attacks a rook its king defends", "8/8/4k3/3r4/8/4N3/8/4K3 w - -",
         ThreatByMinorEndgame[Rook]},
        {"knights attack each other, only White's is undefended", "8/8/4k3/3n4/8/4N3/8/4K3 w - -",
         -ThreatByMinorEndgame[Knight] - HangingEndgame[Knight]},
        {"rook attacks an undefended queen", "r1b1k2r/8/8/3q4/8/8/8/3RK3 w - -",
         ThreatByRookMiddlegame[Queen] + HangingMiddlegame[Queen]},
        {"king attacks an undefended knight", "4k3/8/8/8/8/8/3n4/4K3 w - -",
         HangingEndgame[Knight] + ThreatByKingEndgame[Knight]},
        {"knight attacks an undefended pawn", "4k3/8/8/3p4/8/4N3/8/4K3 b - -",
         ThreatByMinorEndgame[Pawn] + HangingEndgame[Pawn]},
        {"the same for Black", "4k3/8/4n3/8/3P4/8/8/4K3 w - -",
         -ThreatByMinorEndgame[Pawn] - HangingEndgame[Pawn]},
    };
    ExpectScores(cases, ScoreThreats);
}

TEST_F(ThreatTest, SafeChecksOnSquaresTheDefenderDoesNotReach) {
    const std::vector<Case> cases = {
        {"knight check on g7", "r1bqk2r/8/8/7N/8/8/8/4K3 w - -", SafeCheck[Knight]},
        {"knight checks on d6 and f6 both covered", "r1bqk2r/8/8/8/4N3/8/8/4K3 w - -", 0},
        {"the same for Black", "4k3/8/8/8/7n/8/8/R1BQK2R b - -", -SafeCheck[Knight]},
        {"rook check by taking the unguarded h8 rook", "r1bqk2r/8/8/8/8/8/8/4K2R w - -",
         SafeCheck[Rook]},
        {"queen checks on the open e-file", "r1bqk2r/8/8/8/7Q/8/8/5K2 w - -", SafeCheck[Queen]},
    };
    ExpectScores(cases, ScoreKingAttack);
}

// Knight f5 and rook h3 bear on the g8 king's zone (g7, h7), the knight checks safely on e7:
// danger 100 + 150 + 70 + 2 * 20 - 60 = 300. Without the rook a lone attacker leaves only the
// check.
TEST_F(ThreatTest, KingDangerFromTwoAttackers) {
    KingAttackerWeight[Knight] = 100;
    KingAttackerWeight[Rook] = 150;
    KingDangerCheck[Knight] = 70;
    KingDangerSquare = 20;
    KingDangerBase = -60;
    const std::vector<Case> cases = {
        {"knight and rook", "rqbr2k1/5ppp/8/5N2/8/7R/8/2K5 w - -",
         SafeCheck[Knight] + 300 * 300 / 256},
        {"knight alone", "rqbr2k1/5ppp/8/5N2/8/8/8/2K5 w - -", SafeCheck[Knight]},
    };
    ExpectScores(cases, ScoreKingAttack);
}

} // namespace
