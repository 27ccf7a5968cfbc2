#include <vector>

#include "eval/passed.h"

#include "eval/pawns.h"
#include "eval/score.h"
#include "eval_fixture.h"

namespace {

struct PassedCase {
    const char *what;
    const char *fen;
    int score;
};

// With the opponent at phase 0 the rank tables count in full (scale 16/16).
// Built when a test runs, after it has loaded the weights its numbers come from.
std::vector<PassedCase> PassedCases() {
    return {
        // Black has 25 pawns' worth of pieces: the scaled terms vanish, the covered bonus stays.
        {"heavy opposition leaves only the covered bonus", "k1qrrb2/8/4P3/3P4/8/8/8/K7 w - -",
         CoveredPassedPawn6th},
        {"a5 outruns the king on h8", "7k/8/8/P7/8/8/8/K7 w - -", PassedPawn[4] + PawnOutrunsKing},
        {"with Black to move the e8 king catches a5", "4k3/8/8/P7/8/8/8/K7 b - -", PassedPawn[4]},
        {"blocked passer", "4k3/8/3n4/3P4/8/8/8/4K3 w - -", PassedPawnBlocked[4]},
        {"d5-e5 pair counts once, from d5", "4k3/8/8/3PP3/8/8/8/4K3 w - -",
         2 * PassedPawn[4] + PassedPawnConnected[4] + DistantPassedPawn[0]},
        {"distant passer a4", "8/5ppp/3k4/8/P7/8/5PPP/6K1 w - -",
         PassedPawn[3] + DistantPassedPawn[0]},
        {"rook behind the passer", "4k3/8/8/3P4/8/8/8/3RK3 w - -",
         PassedPawn[4] + RookBehindPasser * 16},
        {"knight between rook and passer", "4k3/8/8/3P4/8/3N4/8/3RK3 w - -", PassedPawn[4]},
        {"enemy rook behind the passer", "3rk3/8/8/8/3p4/8/8/4K3 w - -",
         -PassedPawn[4] - RookBehindPasser * 16},
        // Races of unstoppable pawns, White to move: wd = moves for White, bd = moves for Black.
        {"race wd 3, bd 3: nothing", "7k/8/8/P7/7p/8/8/K7 w - -", PassedPawn[4] - PassedPawn[4]},
        {"race wd 3, bd 5: White first", "7k/8/7p/P7/8/8/8/K7 w - -",
         PassedPawn[4] - PassedPawn[2] + PawnOutrunsKing + DistantPassedPawn[0]},
        {"race wd 5, bd 3: Black first", "7k/8/8/8/7p/P7/8/K7 w - -",
         PassedPawn[2] - PassedPawn[4] - PawnOutrunsKing - DistantPassedPawn[0]},
        // Knights on both sides (phase 3) keep every king from the square rules; ScaleDown
        // stays 16.
        // Black d5 has partners on e6 and e4: the least advanced one (e6) counts, as e4 would for
        // White.
        {"black pair takes its rear partner", "7k/8/4p3/3p4/4p3/8/8/K5nN w - -",
         -PassedPawn[3] - PassedPawn[2] - PassedPawn[4] - PassedPawnConnected[3] -
             DistantPassedPawn[3]},
        {"white pair takes its rear partner", "k5Nn/8/8/4P3/3P4/4P3/8/7K w - -",
         PassedPawn[3] + PassedPawn[2] + PassedPawn[4] + PassedPawnConnected[3] +
             DistantPassedPawn[3]},
        // Outside passers on both wings: Black's most advanced one (h4) beats White's a4.
        {"black outside passer further advanced", "3k4/8/7p/8/P6p/8/8/1N1K2n1 w - -",
         PassedPawn[3] - PassedPawn[4] - PassedPawn[2] - DistantPassedPawn[3]},
        {"white outside passer further advanced", "1n1k2N1/8/8/p6P/8/7P/8/3K4 w - -",
         PassedPawn[4] + PassedPawn[2] - PassedPawn[3] + DistantPassedPawn[3]},
    };
}

TEST_F(EvalTest, PassedPawnTerms) {
    for (const PassedCase &c : PassedCases()) {
        PositionPtr p = Load(c.fen);
        ASSERT_NE(p, nullptr) << c.fen;
        PawnFacts pf = Facts(p.get());
        int got =
            ScorePassedPawns(p.get(), SidePhase(p.get(), White), SidePhase(p.get(), Black), pf);
        EXPECT_EQ(got, c.score) << c.what;
    }
}

TEST_F(EvalTest, HeavyOppositionMeansFullPhase) {
    PositionPtr p = Load("k1qrrb2/8/4P3/3P4/8/8/8/K7 w - -");
    EXPECT_EQ(SidePhase(p.get(), Black), 25);
    EXPECT_EQ(ScaleDown[SidePhase(p.get(), Black)], 0);
}

TEST_F(EvalTest, CoveredPasserOnTheSeventh) {
    // e7 defended by d6; Black's pieces (25 pawns) zero the scaled terms.
    PositionPtr p = Load("k1qrrb2/4P3/3P4/8/8/8/8/K7 w - -");
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(ScorePassedPawns(p.get(), SidePhase(p.get(), White), SidePhase(p.get(), Black), pf),
              CoveredPassedPawn7th);
}

TEST_F(EvalTest, NoPassersNoTerm) {
    PositionPtr p = Load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    PawnFacts pf = Facts(p.get());
    EXPECT_EQ(ScorePassedPawns(p.get(), 31, 31, pf), 0);
}

} // namespace
