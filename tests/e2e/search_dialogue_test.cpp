// Dialogues with the built program that exercise the search: answering moves, thinking output,
// move pickers, pondering, analysis and input during a search.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

// A quiet middlegame that is not in the book.
const std::string Middlegame =
    "epd r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -\n";

// A post-mode line "depth score time nodes text" whose text starts with `text`.
bool HasPostLine(const std::string &out, const std::string &text) {
    for (const std::string &l : Lines(out)) {
        int depth, score, used = 0;
        unsigned time, nodes;
        if (sscanf(l.c_str(), "%d %d %u %u %n", &depth, &score, &time, &nodes, &used) == 4 &&
            used > 0 && StartsWith(l.substr(used), text))
            return true;
    }
    return false;
}

// A console thinking line of the given iteration containing `text`.
bool HasIterationLine(const std::string &out, int depth, const std::string &text) {
    char head[8];
    snprintf(head, sizeof head, "%2d  ", depth);
    for (const std::string &l : Lines(out))
        if (StartsWith(l, head) && l.find(text) != std::string::npos) return true;
    return false;
}

TEST(SearchDialogue, TnShowsThePickerOrder) {
    e2e::Result r = e2e::RunVelk("tn\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(
        r.Has("NextMove:\nh4, g4, f4, e4, d4, c4, b4, a4, h3, g3, f3, e3, d3, c3, b3, a3, Nh3, "
              "Nf3, Nc3, Na3\n"
              "\nNextEvasion:\na3, h4, g4, f4, e4, d4, c4, b4, a4, h3, g3, f3, e3, d3, c3, b3\n"
              "\nNextMoveQ:\n\n"))
        << r.out;
}

TEST(SearchDialogue, AnswersTwoMovesAtTheConsole) {
    // Set up from EPD, so no book answers: both replies are searched.
    e2e::Result r = e2e::RunVelk(
        "verbose 10\nlevel fixed/1\nepd 4k3/pppp4/8/8/8/8/PPPP4/4K3 w - -\na3\nb3\nquit\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(e2e::Announces(r.out, "Black(1): ")) << r.out;
    EXPECT_TRUE(e2e::Announces(r.out, "Black(2): ")) << r.out;
    EXPECT_TRUE(r.Has("It    Time   Score  principal Variation\n"));
    EXPECT_TRUE(r.Has("Nodes = "));
}

TEST(SearchDialogue, SingleLegalMoveWithoutThinking) {
    e2e::Result r = e2e::RunVelk("easy\nepd kR6/8/1K6/8/8/8/8/8 b - -\ngo\n");
    ASSERT_TRUE(e2e::Announces(r.out, "Black(1): Kxb8")) << r.out;
    EXPECT_FALSE(r.Has("principal Variation")) << r.out;
    EXPECT_FALSE(r.Has("TC: ")) << r.out;
}

TEST(SearchDialogue, MateInTwoEndsEarlyWithItsScore) {
    e2e::Result r = e2e::RunVelk("easy\nepd k7/8/2K5/8/8/8/8/7R w - -\ngo\nquit\n");
    ASSERT_TRUE(e2e::Announces(r.out, "White(1): Kb6")) << r.out;
    EXPECT_TRUE(HasIterationLine(r.out, 5, "     +M2  1. Kb6 Kb8 2. Rh8# ")) << r.out;
    EXPECT_FALSE(HasIterationLine(r.out, 6, ""))
        << "the search went on after the mate was confirmed";
}

TEST(SearchDialogue, PostLinesInTheInterfaceFormat) {
    e2e::Options o;
    o.input =
        "xboard\nlevel 0 0:02 0\npost\nforce\nepd 3r2k1/1p3ppp/8/8/8/8/5PPP/1R4K1 w - -\ngo\n";
    o.steps = {{"quit\n", "\nmove ", 0}};
    o.close_input = false; // an interface that goes away ends the search without a move
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_TRUE(HasPostLine(r.out, "1. ")) << r.out;
    EXPECT_FALSE(r.Has("move b1b7")) << "Rxb7 allows Rd1#";
}

TEST(SearchDialogue, MoveNowEndsALongSearch) {
    e2e::Options o;
    o.input = "xboard\nlevel 1 30 0\nforce\n" + Middlegame + "go\n";
    o.steps = {{"?\n", "", 1500}, {"quit\n", "move ", 0}};
    o.close_input = false;
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_TRUE(r.Has("\nmove ")) << r.out;
}

// The interface going away during the engine's own search stops it without a move.
TEST(SearchDialogue, EndOfInputStopsTheSearch) {
    e2e::Options o;
    o.input = "xboard\nlevel 1 30 0\nforce\n" + Middlegame + "go\n";
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.Has("move ")) << r.out;
}

// After Kb6 the only reply is Kb8: the prediction is certain and the reply is already waiting.
TEST(SearchDialogue, PonderHit) {
    e2e::Options o;
    o.input = "level fixed/2\nepd k7/8/2K5/8/8/8/8/7R w - -\ngo\nKb8\n";
    o.steps = {{"quit\n", "White(2): Rh8#\n", 0}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_TRUE(r.Has("Black(1): Kb8 (in Permanent Brain)\n")) << r.out;
    EXPECT_TRUE(r.Has("OK!\n")) << r.out;
    EXPECT_TRUE(r.Has("PB Hit! (elapsed ")) << r.out;
    EXPECT_TRUE(r.Has("Black(1): Kb8\nWhite(2): Rh8#\n")) << r.out;
    EXPECT_TRUE(r.Has("1-0 {White mates}")) << r.out;
}

// The engine expects Kxd8 after Rxd8+; Kf7 is played instead.
TEST(SearchDialogue, PonderMiss) {
    e2e::Result r = e2e::RunVelk("level fixed/1\nepd 3qk3/8/8/8/8/8/8/3RK3 w - -\ngo\nKf7\nquit\n");
    ASSERT_TRUE(e2e::Announces(r.out, "White(1): Rxd8+")) << r.out;
    EXPECT_TRUE(r.Has("Black(1): Kxd8 (in Permanent Brain)\n")) << r.out;
    EXPECT_TRUE(r.Has("PB not Hit! Alternate move is Kf7\n")) << r.out;
    EXPECT_TRUE(e2e::Announces(r.out, "White(2): "))
        << "the engine answers the move played" << r.out;
}

// Under an interface the reply comes only after the engine's move line.
// Kb8 is forced, so there is no prediction: a short search looks for one, and the opponent's move
// that arrives meanwhile is played and answered.
TEST(SearchDialogue, PuzzlingThenTheOpponentMoves) {
    e2e::Result r = e2e::RunVelk("level fixed/1\nepd k7/8/1K6/8/8/8/8/R5n1 b - -\ngo\nRb1\nquit\n");
    ASSERT_TRUE(e2e::Announces(r.out, "Black(1): Kb8")) << r.out;
    const size_t puzzling = r.out.find("Puzzling over a move to ponder on...\n");
    const size_t answer = e2e::FindAnnouncement(r.out, "Black(2): ");
    ASSERT_NE(puzzling, std::string::npos) << r.out;
    ASSERT_NE(answer, std::string::npos) << r.out;
    EXPECT_LT(puzzling, answer);
    EXPECT_EQ(r.out.substr(puzzling, answer - puzzling).find("(in Permanent Brain)"),
              std::string::npos)
        << "pondered although the opponent had moved: " << r.out;
}

// A command that ends the search while pondering returns to reading input.
TEST(SearchDialogue, NewDuringPondering) {
    e2e::Result r = e2e::RunVelk("level fixed/1\n" + Middlegame + "go\nnew\n");
    ASSERT_TRUE(r.Has("(in Permanent Brain)\n")) << r.out;
    const size_t ponder = r.out.find("(in Permanent Brain)\n");
    EXPECT_NE(r.out.find("White(1): ", ponder), std::string::npos)
        << "no prompt of the new game: " << r.out;
    EXPECT_FALSE(e2e::Announces(r.out, "Black(1): "))
        << "the ponder search played a move: " << r.out;
}

TEST(SearchDialogue, XboardGameToMate) {
    e2e::Options o;
    o.input = "xboard\nlevel 0 0:20 0\npost\nepd k7/8/2K5/8/8/8/8/7R w - -\ngo\n";
    o.steps = {{"a8b8\n", "move c6b6\n", 0}, {"quit\n", "move h1h8", 0}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_TRUE(r.Has("move c6b6\n")) << r.out;
    EXPECT_TRUE(r.Has("move h1h8\n")) << r.out;
}

TEST(SearchDialogue, AnalysisStatusAndTypedMove) {
    e2e::Options o;
    o.input = "xboard\npost\nanalyze\n";
    o.steps = {{".\n", "\n4 ", 100}, {"e4\n", "stat01: ", 0}, {"exit\nquit\n", " 1... ", 300}};
    o.close_input = false;
    o.timeout_ms = 20000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    bool stat = false;
    for (const std::string &l : Lines(r.out)) {
        unsigned time, nodes;
        int depth, left, total;
        if (sscanf(l.c_str(), "stat01: %u %u %d %d %d", &time, &nodes, &depth, &left, &total) == 5)
            stat = total == 20 && left >= 0 && left < 20 && depth >= 4;
    }
    EXPECT_TRUE(stat) << r.out;
    // After e4 the analysis restarts with Black to move.
    EXPECT_TRUE(HasPostLine(r.out, "1... ")) << r.out;
}

TEST(SearchDialogue, AnalysisEndsWhenInputCloses) {
    e2e::Options o;
    o.input = "xboard\nanalyze\n";
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
}

// Analysis of a mate, a table ending and a dead draw gets to the last iteration within moments;
// it then stays on its result instead of starting again from the first iteration, so the lines
// stay few and the last one is the deepest, with the position's score (from the side to move).
TEST(SearchDialogue, AnalysisStaysOnAFinishedResult) {
    struct Case {
        const char *fen;
        int score_sign; // the side to move mates (1), is mated (-1), draws (0)
    };
    const Case cases[] = {
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 1},
        {"7k/5K2/8/8/8/8/8/R7 b - - 0 1", -1}, // and Kh7 is Black's only move
        {"8/8/8/4k3/8/8/8/4KB2 w - - 0 1", 0},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.input = std::string("xboard\nprotover 2\npost\nsetboard ") + c.fen + "\nanalyze\n";
        o.steps = {{".\n", "", 2500}, {"exit\nquit\n", "", 500}};
        o.close_input = false;
        o.timeout_ms = 20000;
        e2e::Result r = e2e::RunVelk(o);
        ASSERT_TRUE(r.steps_done) << c.fen << "\n" << r.out;
        const std::vector<e2e::Post> posts = e2e::PostLines(r.out);
        if (c.score_sign == 0 && posts.empty() && !r.Has("stat01: "))
            continue; // the game is over by insufficient material: nothing to analyse
        ASSERT_FALSE(posts.empty()) << c.fen << "\n" << r.out;
        EXPECT_LT(posts.size(), 200u) << c.fen;
        const e2e::Post &last = posts.back();
        EXPECT_EQ(last.depth, 62) << c.fen << ": " << last.text;
        const int sign = last.score > 100000 ? 1 : last.score < -100000 ? -1 : last.score;
        EXPECT_EQ(sign, c.score_sign) << c.fen << ": " << last.text;
        // The status request is answered while the analysis waits.
        EXPECT_TRUE(r.Has("stat01: ")) << c.fen;
    }
}

// Kh7 is Black's only move. Asked for a depth or a time, the search gives it a real search with
// a score; in a game it is played at once, but an interface showing the thinking gets its score.
TEST(SearchDialogue, SingleLegalMoveGetsAScoreLine) {
    const std::string fen = "7k/5K2/8/8/8/8/8/R7 b - - 0 1";
    struct Case {
        std::string input;
        std::string line_start; // the line with the score
        std::string score;      // ... contains this
        std::string answer;
    };
    const Case cases[] = {
        // (the search stops at the mate once the next iteration confirms it)
        {"uci\nposition fen " + fen + "\ngo depth 8\n", "info depth 4 ", "score mate -1 ",
         "bestmove h8h7"},
        {"uci\nposition fen " + fen + "\ngo movetime 300\n", "info depth ", "score mate -",
         "bestmove h8h7"},
        {"uci\nposition fen " + fen + "\ngo wtime 5000 btime 5000\n", "info depth ", " score ",
         "bestmove h8h7"},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.input = c.input;
        o.steps = {{"quit\n", "bestmove ", 0}}; // "quit" while it searches would end the search
        o.close_input = false;
        o.timeout_ms = 15000;
        e2e::Result r = e2e::RunVelk(o);
        const size_t answer = r.out.find(c.answer);
        ASSERT_NE(answer, std::string::npos) << c.input << r.out;
        bool scored = false;
        for (const std::string &l : Lines(r.out.substr(0, answer)))
            if (StartsWith(l, c.line_start) && l.find(c.score) != std::string::npos &&
                l.find(" pv h8h7") != std::string::npos)
                scored = true;
        EXPECT_TRUE(scored) << c.input << r.out;
    }

    e2e::Options o;
    o.input = "xboard\nprotover 2\npost\nlevel 0 1 0\nsetboard " + fen + "\ngo\n";
    o.steps = {{"quit\n", "\nmove ", 0}};
    o.close_input = false;
    o.timeout_ms = 15000;
    e2e::Result r = e2e::RunVelk(o);
    const size_t move = r.out.find("\nmove h8h7\n");
    ASSERT_NE(move, std::string::npos) << r.out;
    const std::vector<e2e::Post> posts = e2e::PostLines(r.out.substr(0, move));
    ASSERT_FALSE(posts.empty()) << r.out;
    EXPECT_LT(posts.back().score, -100000) << posts.back().text;
    EXPECT_NE(posts.back().text.find("Kh7"), std::string::npos) << posts.back().text;
}

// Nobody is left to take the answer once the console's input has ended, through a pipe or from a
// file: the engine's own search and perft stop (a script that wants the answer ends with "quit").
TEST(SearchDialogue, EndOfConsoleInputStopsTheWork) {
    struct Case {
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {"level fixed/30\n" + Middlegame + "go\n", "Search stopped: the input has ended\n"},
        {"perft 9\n", "Perft(9) stopped: the input has ended\n"},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.input = c.input;
        o.timeout_ms = 20000;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_FALSE(r.timed_out) << c.input;
        EXPECT_EQ(r.exit_code, 0) << c.input;
        EXPECT_TRUE(r.Has(c.message)) << c.input << r.out;
        EXPECT_FALSE(e2e::Announces(r.out, "White(1): ")) << "a move after the end: " << r.out;

        e2e::TempDir dir;
        dir.Write("input.txt", c.input);
        std::string out;
        const int status =
            e2e::RunShell("cd '" + dir.path() + "' && '" + VELK_BINARY + "' < input.txt", 20, &out);
        EXPECT_EQ(status, 0) << c.input << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.input << out;
    }
}

} // namespace
