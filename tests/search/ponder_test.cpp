// Thinking on the opponent's time: the prediction pondered on and what a hit plays.
#include "driver/play.h"

#include <gtest/gtest.h>

#include <string>

#include "board/movegen.h"
#include "driver/state_machine.h"
#include "search/clock.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// A prediction left over from an earlier search that is no longer legal (here it moves a pinned
// rook) is not pondered on: the engine puzzles over a new one instead, and the closed input ends
// that search.
TEST(PonderOnOpponentsTime, LeftoverIllegalPredictionIsNotPondered) {
    PipedInput input("4k3/4r3/8/8/8/8/8/4RK2 b - -");
    Quiet quiet;
    ResetTimeControl(false);
    FreshTables();
    const move_t pinned_rook_move = MakeMove(e7, a7, 0);
    ASSERT_TRUE(LegalMove(CurrentPosition, pinned_rook_move)) << "the code must look plausible";
    Ponder.prediction = pinned_rook_move;
    Ponder.assumed = 0;
    input.CloseWriter();
    EXPECT_EQ(PonderOnOpponentsTime(CurrentPosition), PonderOutcome::Nothing);
    EXPECT_EQ(Ponder.assumed, 0) << "pondered on a move that leaves its king attacked";
    EXPECT_EQ(SearchMode, Interrupted);
}

// The predicted move arrives: both it and the engine's answer are played, and the answer is
// announced to the interface. The book was asked on the pondered position and had nothing, which
// counts as a miss exactly as when the engine searches for its move after the opponent's.
TEST(PonderOnOpponentsTime, HitPlaysTheAnswerAndCountsTheBookMiss) {
    PipedInput input("4k3/8/8/8/8/8/4P3/4K3 b - -");
    Quiet quiet;
    FreshTables();
    ASSERT_TRUE(SetFixedMoveTime(0.2));
    Position *p = CurrentPosition;
    p->out_of_book_cnt[White] = 1; // the engine's book misses so far
    const move_t predicted = ParseGSAN(p, "e8d8");
    ASSERT_TRUE(PossibleMove(p, predicted));
    Ponder.prediction = predicted;
    const int ply = p->ply;
    input.Send("e8d8\n");
    testing::internal::CaptureStdout();
    const PonderOutcome outcome = PonderOnOpponentsTime(p);
    const std::string out = testing::internal::GetCapturedStdout();
    ResetTimeControl(false);
    AbortSearch = 0; // the clock stopped the answer's search; the next test's starts afresh
    EXPECT_EQ(outcome, PonderOutcome::BothMoved);
    EXPECT_TRUE(Ponder.hit);
    EXPECT_EQ(CurrentPosition->ply, ply + 2) << "the prediction and the answer are on the board";
    EXPECT_EQ(CurrentPosition->out_of_book_cnt[White], 2);
    EXPECT_NE(out.find("move "), std::string::npos) << out;
}

} // namespace
