// Several principal variations in analysis: the lines of each iteration in UCI info lines
// ("multipv k") and in XBoard post lines, best first, each starting with a move of its own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

const std::string Middlegame =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1";
// White has exactly two legal moves (Kh2 and Kg1 are covered, the king steps to h1's neighbours).
const std::string TwoMoves = "7k/8/8/8/8/5q2/8/7K w - - 0 1";

// The word after `key` in a line ("" when missing).
std::string Field(const std::string &line, const std::string &key) {
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// The score of a UCI info line in centipawns (a mate far above or below every pawn score).
int UciScore(const std::string &line) {
    const std::string cp = Field(line, "cp"), mate = Field(line, "mate");
    if (!cp.empty()) return std::stoi(cp);
    const int n = std::stoi(mate);
    return n > 0 ? 1000000 - n : -1000000 - n;
}

struct Line {
    int number, score;
    std::string first; // the line's first move
};

// The multipv lines of each depth of a UCI search, in output order.
std::map<int, std::vector<Line>> UciLines(const std::string &out) {
    std::map<int, std::vector<Line>> by_depth;
    for (const std::string &l : Lines(out)) {
        if (!StartsWith(l, "info depth ") || l.find(" multipv ") == std::string::npos) continue;
        by_depth[std::stoi(Field(l, "depth"))].push_back(
            {std::stoi(Field(l, "multipv")), UciScore(l), Field(l, "pv")});
    }
    return by_depth;
}

e2e::Result Uci(const std::string &fen, int multipv, int depth) {
    std::ostringstream in;
    in << "uci\nsetoption name MultiPV value " << multipv << "\nisready\nposition fen " << fen
       << "\ngo depth " << depth << "\n";
    e2e::Options o;
    o.steps = {{in.str(), ""}, {"quit\n", "bestmove "}};
    return e2e::RunVelk(o);
}

// Every iteration from the first gives `count` lines numbered 1..count, ordered by score, each
// with a first move of its own; the best move played is the first line's of the last iteration.
void ExpectOrderedLines(const e2e::Result &r, int count, int depth) {
    ASSERT_FALSE(r.timed_out);
    const auto by_depth = UciLines(r.out);
    ASSERT_EQ(static_cast<int>(by_depth.size()), depth) << r.out;
    for (const auto &[d, lines] : by_depth) {
        ASSERT_EQ(static_cast<int>(lines.size()), count) << "depth " << d << "\n" << r.out;
        std::set<std::string> firsts;
        for (int k = 0; k < count; k++) {
            EXPECT_EQ(lines[k].number, k + 1) << "depth " << d;
            if (k > 0) {
                EXPECT_LE(lines[k].score, lines[k - 1].score) << "depth " << d;
            }
            firsts.insert(lines[k].first);
        }
        EXPECT_EQ(static_cast<int>(firsts.size()), count) << "depth " << d << "\n" << r.out;
    }
    const std::string best = r.out.substr(r.out.find("bestmove ") + 9, 4);
    EXPECT_EQ(by_depth.rbegin()->second.front().first.substr(0, 4), best) << r.out;
}

TEST(MultiPV, UciLinesOrderedByScoreEachIteration) {
    struct Case {
        std::string fen;
        int multipv, depth, lines;
    } cases[] = {
        {Middlegame, 3, 6, 3}, {TwoMoves, 5, 4, 2}, // no more lines than legal moves
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        e2e::Result r = Uci(c.fen, c.multipv, c.depth);
        ExpectOrderedLines(r, c.lines, c.depth);
    }
}

TEST(MultiPV, OneLineKeepsTheUsualInfoLines) {
    e2e::Result r = Uci(Middlegame, 1, 5);
    ASSERT_TRUE(r.Has("bestmove ")) << r.out;
    EXPECT_TRUE(r.Has("option name MultiPV type spin default 1 min 1 max 64")) << r.out;
    EXPECT_FALSE(r.Has(" multipv ")) << r.out;
}

TEST(MultiPV, BadValuesAreRefusedAndTheCountKept) {
    for (const char *value : {"0", "65", "two", ""}) {
        SCOPED_TRACE(value);
        e2e::Options o;
        o.steps = {
            {std::string("uci\nsetoption name MultiPV value 2\nsetoption name MultiPV value ") +
                 value + "\nisready\nposition fen " + Middlegame + "\ngo depth 3\n",
             ""},
            {"quit\n", "bestmove "}};
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_TRUE(r.Has("info string MultiPV takes 1 to 64")) << r.out;
        EXPECT_TRUE(r.Has(" multipv 2 ")) << r.out; // the count set before stays
        EXPECT_FALSE(r.Has(" multipv 3 ")) << r.out;
    }
}

TEST(MultiPV, XBoardAnalysisPostsTheLinesOfEachIteration) {
    e2e::Options o;
    o.steps = {{"xboard\nprotover 2\n", ""},
               {"option MultiPV=3\npost\nsetboard " + Middlegame + "\nanalyze\n", "done=1"},
               {"exit\nquit\n", "\n7 "}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    EXPECT_TRUE(r.Has("option=\"MultiPV -spin 1 1 64\" done=1")) << r.out;
    std::map<int, std::vector<e2e::Post>> by_depth;
    for (const e2e::Post &p : e2e::PostLines(r.out))
        by_depth[p.depth].push_back(p);
    ASSERT_GE(by_depth.size(), 6u) << r.out;
    for (const auto &[d, posts] : by_depth) {
        if (d == by_depth.rbegin()->first) continue; // the iteration under way when analysis ended
        ASSERT_EQ(posts.size(), 3u) << "depth " << d << "\n" << r.out;
        std::set<std::string> firsts;
        for (size_t k = 0; k < posts.size(); k++) {
            if (k > 0) {
                EXPECT_LE(posts[k].score, posts[k - 1].score) << "depth " << d;
            }
            std::istringstream words(posts[k].text);
            std::string number, move;
            words >> number >> move; // "1. Bxf6"
            firsts.insert(move);
        }
        EXPECT_EQ(firsts.size(), 3u) << "depth " << d << "\n" << r.out;
    }
}

TEST(MultiPV, XBoardAndConsoleRefuseBadCounts) {
    e2e::Result x = e2e::RunVelk("xboard\nprotover 2\noption MultiPV=0\noption Colour=3\nquit\n");
    EXPECT_TRUE(x.Has("Error (bad option): option MultiPV=0")) << x.out;
    EXPECT_TRUE(x.Has("Error (bad option): option Colour=3")) << x.out;
    e2e::Result c = e2e::RunVelk("multipv 4\nmultipv 65\nmultipv\nquit\n");
    EXPECT_TRUE(c.Has("Usage: multipv <1-64>")) << c.out;
    EXPECT_TRUE(c.Has("MultiPV: 4")) << c.out;
}

} // namespace
