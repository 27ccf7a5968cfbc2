#include "search/search_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "board/domove.h"
#include "driver/state_machine.h"
#include "search/clock.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

struct PonderHitCase {
    unsigned int now; // hundredths after the pondering search started at 1000
    unsigned int clock_start, soft, hard;
};

} // namespace

// The limits computed when pondering began count from the hit; at most half the soft time of the
// pondering counts as thinking already done, and the hard limit always counts from the hit.
TEST(PonderHit, LimitsCountFromTheHit) {
    const PonderHitCase cases[] = {
        {1100, 1000, 1300, 2300}, // pondered 1 s of a 3 s soft limit: all of it counts
        {2000, 1850, 2150, 3200}, // pondered 10 s: 1.5 s counts
        {1000, 1000, 1300, 2200}, // a hit at once changes nothing but the hard limit's origin
    };
    for (const PonderHitCase &c : cases) {
        SearchLimits limits;
        limits.start = 1000;
        limits.soft = 1300;
        limits.soft2 = 1255;
        limits.hard = 2200;
        PonderHitLimits(&limits, c.now);
        EXPECT_EQ(limits.clock_start, c.clock_start) << c.now;
        EXPECT_EQ(limits.soft, c.soft) << c.now;
        EXPECT_EQ(limits.hard, c.hard) << c.now;
        EXPECT_LT(limits.soft2, limits.soft) << c.now;
    }
}

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line, '\n'))
        lines.push_back(line);
    return lines;
}

// Post-mode thinking lines ("depth score time nodes text"), alone at verbosity 1, with the
// console's lines at 2.
struct PostCapture {
    int saved_verbosity = Verbosity;
    bool saved_post = PostMode;
    explicit PostCapture(int verbosity = 1) {
        Verbosity = verbosity;
        PostMode = true;
        testing::internal::CaptureStdout();
    }
    std::vector<std::string> Finish() {
        std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        Verbosity = saved_verbosity;
        PostMode = saved_post;
        return lines;
    }
};

// An analysis-mode search to a fixed depth that prints from the start.
std::vector<std::string> PostLinesOfSearch(const char *epd, int depth, int verbosity = 1) {
    PositionPtr p = FromEPD(epd);
    FreshTables();
    PostCapture capture(verbosity);
    SearchDataPtr sd = FixedDepthSearcher(p.get(), depth);
    IterateInt(sd.get());
    return capture.Finish();
}

// A post-mode thinking line: "depth score time nodes text".
struct PostLine {
    int depth = 0, score = 0;
    unsigned time = 0, nodes = 0;
    std::string text;
};

bool ParsePost(const std::string &line, PostLine *out) {
    int used = 0;
    if (sscanf(line.c_str(), "%d %d %u %u %n", &out->depth, &out->score, &out->time, &out->nodes,
               &used) != 4)
        return false;
    out->text = line.substr(used);
    return !out->text.empty();
}

bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Some post line of the given depth (0: any) whose text starts with `text`.
bool HasPost(const std::vector<std::string> &lines, int depth, const std::string &text) {
    for (const std::string &l : lines) {
        PostLine pl;
        if (ParsePost(l, &pl) && (depth == 0 || pl.depth == depth) && StartsWith(pl.text, text))
            return true;
    }
    return false;
}

// Some console line starting with the iteration number (two columns) and containing `text`.
bool HasIterationLine(const std::vector<std::string> &lines, int depth, const std::string &text) {
    char head[8];
    snprintf(head, sizeof head, "%2d  ", depth);
    for (const std::string &l : lines)
        if (StartsWith(l, head) && l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(ResortMovesList, SortsAllButTheFirstByNodes) {
    std::vector<int> counts = {5, 1, 90, 7, 33, 2, 61, 48, 12, 3, 75, 20};
    std::vector<move_t> moves;
    for (size_t i = 0; i < counts.size(); i++)
        moves.push_back(static_cast<move_t>(100 + i));
    std::vector<std::pair<int, move_t>> expected;
    for (size_t i = 1; i < counts.size(); i++)
        expected.push_back({counts[i], moves[i]});
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.first > b.first; });

    ResortMovesList(static_cast<int>(counts.size()), moves.data(), counts.data());
    EXPECT_EQ(moves[0], 100);
    EXPECT_EQ(counts[0], 5);
    for (size_t i = 1; i < counts.size(); i++) {
        EXPECT_EQ(counts[i], expected[i - 1].first) << i;
        EXPECT_EQ(moves[i], expected[i - 1].second) << i;
    }
}

// Plain SAN numbered as a game record ("1... e5" for Black), counted from the set-up's
// full-move number.
TEST(NumberedSAN, MoveNumbersForBothSides) {
    struct Case {
        const char *fen;
        int first; // the number of the first move
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 17", 17},
    };
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.fen);
        char buffer[32];
        const std::string n = std::to_string(c.first), next = std::to_string(c.first + 1);
        move_t e4 = ParseGSAN(p.get(), "e2e4");
        EXPECT_EQ(NumberedSAN(p.get(), e4, buffer, sizeof buffer), n + ". e4");
        DoMove(p.get(), e4);
        move_t e5 = ParseGSAN(p.get(), "e7e5");
        EXPECT_EQ(NumberedSAN(p.get(), e5, buffer, sizeof buffer), n + "... e5");
        DoMove(p.get(), e5);
        EXPECT_EQ(NumberedSAN(p.get(), ParseGSAN(p.get(), "g1f3"), buffer, sizeof buffer),
                  next + ". Nf3");
    }
}

TEST(SearchOutput, PostLineScoresAndCut) {
    // 120 characters of numbered moves.
    std::string line;
    for (int n = 1; line.size() < 120; n++)
        line += std::to_string(n) + ". Nf3 Nf6 ";
    PostCapture capture;
    SearchOutput(7, 250, 1234, White, line.c_str(), 5000, Searching);
    SearchOutput(7, 250, -1234, White, "1. e4 ", 5000, Searching);
    SearchOutput(7, 250, Infinity - 3, White, "1. e4 ", 5000, Searching); // mates in 2 moves
    SearchOutput(7, 250, 4 - Infinity, White, "1. e4 ", 5000, Searching); // mated in 2 moves
    SearchOutput(7, 250, 1234, Black, "1... e5 ", 5000,
                 Searching); // the engine's side, not White's
    SearchOutput(7, 250, Infinity - 1, Black, "1... Qh4# ", 5000, Searching);
    std::vector<std::string> lines = capture.Finish();
    ASSERT_EQ(lines.size(), 6u);
    const std::string head = "7 123 250 5000 ";
    ASSERT_EQ(lines[0].compare(0, head.size(), head), 0) << lines[0];
    std::string pv = lines[0].substr(head.size());
    EXPECT_LE(pv.size(), 80u);
    EXPECT_GE(pv.size(), 70u);
    EXPECT_EQ(line.compare(0, pv.size(), pv), 0) << "not a prefix: " << pv;
    EXPECT_EQ(line[pv.size()], ' ');
    EXPECT_NE(pv.back(), '.') << "a move number was cut from its move";
    EXPECT_EQ(lines[1], "7 -123 250 5000 1. e4 ");
    EXPECT_EQ(lines[2], "7 100002 250 5000 1. e4 ");
    EXPECT_EQ(lines[3], "7 -100002 250 5000 1. e4 ");
    EXPECT_EQ(lines[4], "7 123 250 5000 1... e5 ");
    EXPECT_EQ(lines[5], "7 100001 250 5000 1... Qh4# ");
}

// A bound is the console's "+++" or "---" line; the interface's thinking output has no mark for
// one, so it gets no line for it (a move text never carries "!" or "?").
TEST(SearchOutput, FailHighAndLowLinesAreTheConsoles) {
    PostCapture capture(2);
    SearchOutputFailHighLow(3, 12, true, 1500, "2. Nc7+", 99);
    SearchOutputFailHighLow(4, 13, false, -700, "1... Rxb7", 100);
    EXPECT_EQ(capture.Finish(), (std::vector<std::string>{" 3     0.1     +++  2. Nc7+",
                                                          " 4     0.1     ---  1... Rxb7"}));
}

bool HasLine(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

bool HasMarkedPost(const std::vector<std::string> &lines) {
    for (const std::string &l : lines) {
        PostLine pl;
        if (ParsePost(l, &pl) && pl.text.find_first_of("!?") != std::string::npos) return true;
    }
    return false;
}

// A later root move (the fork) beats the window: the console shows it, the interface
// gets the exact line of its re-search.
TEST(RootSearch, FailHighIsReportedAndPlayed) {
    std::vector<std::string> lines = PostLinesOfSearch("r3k3/8/8/3N4/8/8/8/4K3 w - -", 4, 2);
    EXPECT_TRUE(HasLine(lines, "     +++  1. Nc7+"));
    EXPECT_FALSE(HasMarkedPost(lines));
    EXPECT_TRUE(HasPost(lines, 4, "1. Nc7+ "));
}

// Rxb7 wins a pawn until depth 3 shows the back-rank mate: the first move fails low.
TEST(RootSearch, FailLowOfTheFirstMove) {
    const char *epd = "3r2k1/1p3ppp/8/8/8/8/5PPP/1R4K1 w - -";
    EXPECT_TRUE(HasLine(PostLinesOfSearch(epd, 4, 2), "     ---  1. Rxb7"));
    std::vector<std::string> lines = PostLinesOfSearch(epd, 4);
    EXPECT_FALSE(HasMarkedPost(lines));
    PostLine last;
    ASSERT_TRUE(!lines.empty() && ParsePost(lines.back(), &last));
    EXPECT_EQ(last.depth, 4);
    EXPECT_FALSE(StartsWith(last.text, "1. Rxb7")) << lines.back();
}

// Black to move and winning (a queen against a rook): the score in the thinking lines is from
// the engine's side, the side to move.
TEST(RootSearch, ScoresFromTheEnginesSide) {
    std::vector<std::string> lines = PostLinesOfSearch("3qk3/8/8/8/8/8/8/3RK3 b - -", 3);
    PostLine last;
    ASSERT_TRUE(!lines.empty() && ParsePost(lines.back(), &last));
    EXPECT_EQ(last.depth, 3);
    EXPECT_GT(last.score, 100) << lines.back();
    EXPECT_TRUE(StartsWith(last.text, "1... ")) << lines.back();
}

class IterateOwnMove : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTimeControl(false); // 60 moves in 5 minutes
        SearchMode = Searching;
        FreshTables();
    }
};

TEST_F(IterateOwnMove, MateInTwoStopsWhenConfirmed) {
    PositionPtr p = FromEPD("k7/8/2K5/8/8/8/8/7R w - -");
    int saved = Verbosity;
    Verbosity = 2;
    testing::internal::CaptureStdout();
    move_t m = Iterate(p.get()).move;
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    Verbosity = saved;
    EXPECT_EQ(San(p.get(), m), "Kb6");
    // Rh8# is beyond the horizon of iteration 3: the mate shows at 4 and is confirmed by 5.
    EXPECT_TRUE(HasIterationLine(lines, 4, "     +M2  1. Kb6 Kb8 2. Rh8# "));
    EXPECT_TRUE(HasIterationLine(lines, 5, "     +M2  1. Kb6 "));
    EXPECT_FALSE(HasIterationLine(lines, 6, "")) << "searched on after the mate was confirmed";
}

// The loss counts as confirmed only when the iteration after the one that first shows it ends in
// a loss as fast, and the search stops there.
TEST_F(IterateOwnMove, LossStopsWhenConfirmedByTheNextIteration) {
    PositionPtr p = FromEPD("8/8/8/8/8/2k4r/8/1K6 w - -");
    int saved = Verbosity;
    Verbosity = 2;
    testing::internal::CaptureStdout();
    Iterate(p.get());
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    Verbosity = saved;
    int seen = 1;
    while (seen < 20 && !HasIterationLine(lines, seen, "     -M2  "))
        seen++;
    ASSERT_LT(seen, 20) << "the loss is never seen";
    EXPECT_TRUE(HasIterationLine(lines, seen + 1, "     -M2  "))
        << "stopped before the loss was confirmed";
    EXPECT_FALSE(HasIterationLine(lines, seen + 2, ""))
        << "searched on after the loss was confirmed";
}

TEST_F(IterateOwnMove, SingleLegalMoveIsAnsweredSilently) {
    PositionPtr p = FromEPD("kR6/8/1K6/8/8/8/8/8 b - -"); // Kxb8 is the only move
    int saved = Verbosity;
    Verbosity = 9;
    testing::internal::CaptureStdout();
    move_t m = Iterate(p.get()).move;
    std::string out = testing::internal::GetCapturedStdout();
    Verbosity = saved;
    EXPECT_EQ(San(p.get(), m), "Kxb8");
    EXPECT_EQ(out, "");
}

TEST_F(IterateOwnMove, NoLegalMoveGivesNoMove) {
    PositionPtr p = FromEPD("7k/5Q2/6K1/8/8/8/8/8 b - -");
    Quiet quiet;
    EXPECT_EQ(Iterate(p.get()).move, 0);
}

// The console line wraps its variation before column 80, continuing 20 columns in, under the
// variation's start, with every move kept in order.
TEST(SearchOutput, ConsoleVariationWrapsUnderItsStart) {
    std::string pv;
    for (int n = 1; pv.size() < 300; n++)
        pv += std::to_string(n) + ". Nf3 Nf6 " + std::to_string(n) + "... Ng1 ";
    int saved = Verbosity;
    Verbosity = 2;
    testing::internal::CaptureStdout();
    SearchOutput(12, 250, 1234, White, pv.c_str(), 5000, Searching);
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    Verbosity = saved;
    ASSERT_GE(lines.size(), 4u);
    ASSERT_EQ(lines[0].compare(0, 20, "12     2.5  +1.234  "), 0) << lines[0];
    std::string words = lines[0].substr(20);
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_LE(lines[i].size(), 79u) << lines[i];
        if (i == 0) continue;
        ASSERT_GT(lines[i].size(), 20u);
        EXPECT_EQ(lines[i].compare(0, 20, std::string(20, ' ')), 0) << lines[i];
        EXPECT_NE(lines[i][20], ' ') << lines[i];
        words += lines[i].substr(20);
    }
    EXPECT_EQ(words, pv);
}
