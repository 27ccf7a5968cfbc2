// Dialogues with the engine thinking: console games, pondering hits and misses under the
// interface protocol, analysis, interrupts and the end of input during a search.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>

#include "e2e_support.h"

namespace {

// The move the engine ponders on, from its latest "White(2): Nf3 (in Permanent Brain)" line.
std::string Predicted(const std::string &out) {
    // The result is the bare move text: "White(2): Nf3 (in Permanent Brain)" gives "Nf3". It is
    // empty as long as no such line has been printed.
    const std::string tail = " (in Permanent Brain)\n";
    // Searching from the end picks the newest prediction, since the output keeps the earlier ones
    // as well.
    size_t end = out.rfind(tail);
    if (end == std::string::npos) return "";
    size_t start = out.rfind("): ", end);
    return start == std::string::npos ? "" : out.substr(start + 3, end - start - 3);
}

TEST(Play, ConsoleGameAnswersTwoMoves) {
    e2e::Result r = e2e::RunVelk("level fixed/1\ne4\nd4\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(e2e::Announces(r.out, "Black(1): ")) << r.out;
    EXPECT_TRUE(e2e::Announces(r.out, "Black(2): ")) << r.out;
}

TEST(Play, SingleLegalMoveIsPlayedWithoutThinking) {
    // The queen on g2 gives check and covers g1 and h2, so Kxg2 is the only legal move. It leaves
    // two bare kings, hence the draw expected below.
    e2e::Result r = e2e::RunVelk("epd 7k/8/8/8/8/8/6q1/7K w - -\ngo\n");
    const size_t move = e2e::FindAnnouncement(r.out, "White(1): Kxg2");
    ASSERT_NE(move, std::string::npos) << r.out;
    // Both searches agree when the first table heading comes after the move, and also when there
    // is no heading at all (npos on both sides).
    EXPECT_EQ(r.out.find("It    Time"), r.out.find("It    Time", move)); // none before the move
    EXPECT_TRUE(r.Has("1/2-1/2 {Insufficient material}\n"));
}

TEST(Play, MateInTwoStopsEarlyWithItsScore) {
    e2e::Result r = e2e::RunVelk("epd k7/8/2K5/8/8/8/8/7R w - -\ngo\nquit\n");
    // Two first moves mate in two, 1. Kb6 Kb8 2. Rh8# and 1. Kc7 Ka7 2. Ra1#, so the test asks
    // only for a king move.
    EXPECT_TRUE(r.Has("    +M2  1. K")) << r.out;
    const size_t move = e2e::FindAnnouncement(r.out, "White(1): ");
    ASSERT_NE(move, std::string::npos) << r.out;
    // "White(1): " is ten characters long, so this is the first letter of the move.
    EXPECT_EQ(r.out[move + 10], 'K') << r.out;
    EXPECT_FALSE(r.timed_out);
}

TEST(Play, SelfPlayFinishesTheGame) {
    e2e::Options o;
    o.input = "epd 8/8/8/4k3/8/8/8/KQ6 w - -\nlevel sd/1\nself\nquit\n";
    o.timeout_ms = 60000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.Has("1-0 {White mates}\n")) << r.out;
    EXPECT_FALSE(r.Has("Illegal"));
    // Every "TL: soft/hard" line of the clock is non-negative.
    std::string log = r.File("Velk.log");
    EXPECT_EQ(log.find("TL: -"), std::string::npos);
    EXPECT_EQ(r.exit_code, 0);
}

// The interface's opening: the engine plays Black after 1. e4, at a fast control. The position is
// set up by EPD, so the book stays out of it and every answer is searched.
e2e::Options InterfaceGame() {
    e2e::Options o;
    // "hard" turns pondering on, which the callers' steps wait for. "force" keeps the engine from
    // replying while the position is set up, and "go" then gives it Black. The control is 40 moves
    // in five seconds, so the first answer comes quickly.
    o.input = "xboard\nprotover 2\nnew\nrandom\nlevel 40 0:05 0\npost\nhard\nforce\n"
              "epd rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\ngo\n";
    o.timeout_ms = 20000;
    return o;
}

TEST(Play, PonderHitAnswersFromTheRunningSearch) {
    e2e::Options o = InterfaceGame();
    // The text to send is left empty because the move is known only once the engine has printed
    // its prediction. The function builds it from the output at that moment.
    o.steps = {{"", "(in Permanent Brain)\n", 300, 0,
                [](const std::string &out) { return Predicted(out) + "\n"; }},
               {"quit\n", "(in Permanent Brain)\n", 100, 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.exit_code, 0);
    // One answer is to 1. e4, the other to the predicted move.
    EXPECT_EQ(r.Count("\nmove "), 2) << r.out;
    std::string log = r.File("Velk.log");
    EXPECT_NE(log.find("OK!\n"), std::string::npos);
    EXPECT_NE(log.find("PB Hit!"), std::string::npos);
    // Hit: the engine stays pondering (result 2) and ponders again on its next prediction.
    EXPECT_EQ(r.Count("(in Permanent Brain)\n"), 2) << r.out;
}

TEST(Play, PonderMissPlaysTheOpponentsMoveAndSearches) {
    e2e::Options o = InterfaceGame();
    // The reply has to differ from the prediction: for Nf3 it is a3, for a3 it is h3. Both are
    // legal whatever Black's first move was, as that move can neither give check nor reach those
    // squares.
    auto other = [](const std::string &out) {
        return std::string(Predicted(out) == "a3" ? "h3" : "a3") + "\n";
    };
    o.steps = {{"", "(in Permanent Brain)\n", 300, 0, other},
               {"quit\n", "(in Permanent Brain)\n", 100, 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.Count("\nmove "), 2) << r.out;
    std::string log = r.File("Velk.log");
    EXPECT_TRUE(log.find("PB not Hit! Alternate move is a3\n") != std::string::npos ||
                log.find("PB not Hit! Alternate move is h3\n") != std::string::npos)
        << log;
    // The hit test finds this mark in its log, so its absence confirms that the other path was
    // taken.
    EXPECT_EQ(log.find("OK!\n"), std::string::npos);
}

TEST(Play, InterruptSignalIsIgnoredAfterXboard) {
    e2e::Options o = InterfaceGame();
    // One signal arrives during pondering, the other goes with the move a3, so both states are
    // covered.
    o.steps = {{"", "(in Permanent Brain)\n", 100, SIGINT},
               {"a3\n", "", 100, SIGINT},
               {"quit\n", "\nmove ", 200, 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done);
    // The default action of SIGINT would end the process by signal and show up here.
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("I'll be back."));
}

TEST(Play, EndOfInputWhilePonderingEndsTheProgram) {
    e2e::Options o = InterfaceGame();
    o.steps = {{"", "(in Permanent Brain)\n", 200, 0}}; // then the input closes
    o.timeout_ms = 10000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Play, EndOfInputWhileAnalysingEndsTheProgram) {
    e2e::Options o;
    o.input = "xboard\nanalyze\n";
    // Nothing is sent or waited for. The half second only lets the analysis get going before the
    // input closes.
    o.steps = {{"", "", 500, 0}};
    o.timeout_ms = 10000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Play, AnalysisFollowsMovesAndNewAndAnswersStatus) {
    e2e::Options o;
    // "post" is needed for the thinking lines, as a later step waits for "1... " in one of them.
    o.input = "post\nanalyze\n";
    o.steps = {
        {".\n", "", 400, 0},
        {"e4\n", "stat01: ", 100, 0},
        {"new\n", "1... ", 200, 0}, // analysing Black's answer to e4
        {"exit\n", "", 400, 0},
    };
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.exit_code, 0);
    size_t stat = r.out.find("stat01: ");
    ASSERT_NE(stat, std::string::npos) << r.out;
    // The checks below go on even if sscanf converts fewer than five fields. Starting at -1 makes
    // a missing value fail them.
    int time = -1, depth = -1, left = -1, total = -1;
    long nodes = -1;
    EXPECT_EQ(sscanf(r.out.c_str() + stat, "stat01: %d %ld %d %d %d", &time, &nodes, &depth, &left,
                     &total),
              5);
    // Sixteen pawn moves and four knight moves: the status was asked for before e4 was sent.
    EXPECT_EQ(total, 20); // the root moves of the initial position
    EXPECT_GE(left, 0);
    EXPECT_GE(nodes, 0);
    EXPECT_EQ(r.File("Velk.log").find("stat01:"),
              std::string::npos); // protocol lines stay out of the log
    // No prompt while analysing; after "exit" the prompt shows the position "new" set up.
    size_t analyze = r.out.find("White(1): White(1): ");
    ASSERT_NE(analyze, std::string::npos) << r.out;
    size_t next_prompt = r.out.find("): ", analyze + 20);
    ASSERT_NE(next_prompt, std::string::npos);
    // next_prompt is at the closing bracket and "White(1" has seven characters, so the slice is
    // the whole prompt. Had "new" been ignored after e4, it would read "Black(1): ".
    EXPECT_EQ(r.out.substr(next_prompt - 7, 10), "White(1): ") << r.out;
}

// A long search for Black's first move: 60 minutes for the game.
e2e::Options LongThink() {
    e2e::Options o;
    // With an hour on the clock, the search should still be running when the steps arrive half a
    // second later, so what follows is due to the command sent.
    o.input = "xboard\nnew\nlevel 0 60 0\nforce\nepd rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR "
              "b KQkq e3 0 1\ngo\n";
    o.timeout_ms = 20000;
    return o;
}

TEST(Play, MoveNowPlaysAtOnce) {
    e2e::Options o = LongThink();
    // "quit" waits for the move, so steps_done also shows that "?" brought one.
    o.steps = {{"?\n", "", 500, 0}, {"quit\n", "\nmove ", 0, 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Play, ForceDuringTheSearchStillPlaysThenWaits) {
    e2e::Options o = LongThink();
    // The second step sends nothing. It leaves 300 ms after the move in which a pondering line
    // would show.
    o.steps = {{"force\n", "", 500, 0}, {"", "\nmove ", 300, 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.Count("\nmove "), 1);
    EXPECT_FALSE(r.Has("(in Permanent Brain)")) << "force mode: no pondering";
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Play, NewAndUndoEndTheSearchWithoutAMove) {
    e2e::Options o = LongThink();
    o.steps = {{"new\n", "", 500, 0}, {"force\nd\n", "", 300, 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.Has("\nmove ")) << r.out;
    // The set-up has the e-pawn on e4 and so a gap in this row. Eight pawns side by side mean that
    // the position was replaced.
    EXPECT_TRUE(r.Has("| P | P | P | P | P | P | P | P |")) << "the initial position is back";
    EXPECT_EQ(r.exit_code, 0) << r.err;

    o = LongThink();
    // Here e4 is played as a move instead of being part of the EPD, so that "undo" has something
    // to take back.
    o.input = "xboard\nnew\nlevel 0 60 0\neasy\nforce\n"
              "epd rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\ne4\ngo\n"; // no book
    o.steps = {{"undo\n", "", 500, 0}, {"force\nd\n", "", 300, 0}};
    e2e::Result u = e2e::RunVelk(o);
    EXPECT_FALSE(u.Has("\nmove ")) << u.out;
    EXPECT_TRUE(u.Has("| P | P | P | P | P | P | P | P |")) << "e4 was taken back";
    EXPECT_EQ(u.exit_code, 0) << u.err;
}

TEST(Play, QuitWhilePonderingEndsAtOnce) {
    e2e::Options o = LongThink();
    o.steps = {{"quit\n", "(in Permanent Brain)\n", 300, 0}};
    // Replaces the hour by five seconds, since the step needs a finished first move and a
    // prediction before it can send "quit".
    o.input = "xboard\nnew\nlevel 0 0:05 0\nforce\nepd "
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\ngo\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.Has("I'll be back.")) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

} // namespace
