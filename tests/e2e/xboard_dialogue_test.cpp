// Dialogues in the second XBoard protocol over standard input: the commands of the protocol, its
// replies to bad input, limits, offers and resignation, and a stream of protocol lines only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::Post;
using e2e::PostLines;
using e2e::StartsWith;

const std::string Hello = "xboard\nprotover 2\n";
const std::string Middlegame =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1";

// Everything after the negotiation.
std::string AfterFeatures(const std::string &out) {
    size_t at = out.find(" done=1\n");
    if (at == std::string::npos) return "";
    return out.substr(out.find('\n', at) + 1);
}

e2e::Result Talk(const std::string &input, int timeout_ms = 20000) {
    e2e::Options o;
    o.input = input;
    o.timeout_ms = timeout_ms;
    return e2e::RunVelk(o);
}

TEST(XboardDialogue, RepliesToPingUnknownWordsAndIllegalMoves) {
    e2e::Result r = Talk(Hello + "ping 7\nfoo bar\nusermove e2e5\ne2e5\nNf6\nnew\nforce\nusermove "
                                 "e2e4\nusermove\nping 8\n");
    std::string out = AfterFeatures(r.out);
    EXPECT_EQ(out, "pong 7\nError (unknown command): foo\nIllegal move: e2e5\nIllegal move: "
                   "e2e5\nIllegal move: Nf6\nError (unknown command): usermove\npong 8\n")
        << r.out;
}

TEST(XboardDialogue, SetboardKeepsTheOldPositionOnABadFen) {
    // b1b5 is a queen move in the set-up position only.
    e2e::Result r =
        Talk(Hello + "force\nsetboard 8/8/8/4k3/8/8/8/KQ6 w - - 0 1\nsetboard 8/8/8/8 w - - 0 "
                     "1\nsetboard\nusermove b1b5\nping 1\n");
    std::string out = AfterFeatures(r.out);
    EXPECT_NE(out.find("tellusererror Illegal position\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Illegal move"), std::string::npos) << out;
    EXPECT_NE(out.find("pong 1"), std::string::npos);
}

TEST(XboardDialogue, RemoveTakesBackTwoPlies) {
    e2e::Result r =
        Talk(Hello + "new\nforce\ne4\ne5\nusermove e2e4\nremove\nusermove e2e4\nping 2\n");
    std::string out = AfterFeatures(r.out);
    EXPECT_EQ(out, "Illegal move: e2e4\npong 2\n") << out;
}

// st takes fractions of a second; sd stops every search at its depth.
TEST(XboardDialogue, FixedTimeAndDepthLimits) {
    struct Case {
        std::string limit;
        int max_depth; // 0: not checked
        // Bounds of the last post line's time; a search stopped inside an iteration posts
        // nothing for its last part, so the lower bound only tells half a second from none.
        unsigned min_cs, max_cs;
    };
    for (const Case &c : {Case{"st 0.5", 0, 25, 120}, Case{"sd 3", 3, 0, 100}}) {
        e2e::Options o;
        o.input = Hello + "easy\npost\n" + c.limit + "\nsetboard " + Middlegame + "\ngo\n";
        o.steps = {{"quit\n", "\nmove ", 0}};
        e2e::Result r = e2e::RunVelk(o);
        ASSERT_TRUE(r.steps_done) << c.limit << "\n" << r.out;
        std::vector<Post> posts = PostLines(r.out);
        ASSERT_FALSE(posts.empty()) << r.out;
        EXPECT_GE(posts.back().time, c.min_cs) << c.limit << "\n" << r.out;
        EXPECT_LE(posts.back().time, c.max_cs) << c.limit << "\n" << r.out;
        if (c.max_depth) {
            for (const Post &p : posts)
                EXPECT_LE(p.depth, c.max_depth) << c.limit << "\n" << r.out;
            EXPECT_EQ(posts.back().depth, c.max_depth) << r.out;
        }
    }
}

// Scores are the engine's: Black to move and a queen up is a positive score; a mate in one is
// 100001.
TEST(XboardDialogue, ThinkingScoresFromTheEnginesSide) {
    struct Case {
        std::string fen;
        int min_score, max_score;
    };
    for (const Case &c : {Case{"3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", 300, 2000},
                          Case{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 100001, 100001},
                          Case{"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 100001, 100001}}) {
        e2e::Options o;
        o.input = Hello + "easy\npost\nsd 4\nsetboard " + c.fen + "\ngo\n";
        o.steps = {{"quit\n", "\nmove ", 0}};
        e2e::Result r = e2e::RunVelk(o);
        std::vector<Post> posts = PostLines(r.out);
        ASSERT_FALSE(posts.empty()) << r.out;
        EXPECT_GE(posts.back().score, c.min_score) << c.fen << "\n" << r.out;
        EXPECT_LE(posts.back().score, c.max_score) << c.fen << "\n" << r.out;
    }
}

// After "result" or "new" during the engine's search, no move of that game comes out.
TEST(XboardDialogue, NoMoveOfAnEndedGame) {
    for (const std::string &finish : {std::string("result 1-0 {adjudicated}\n"),
                                      std::string("new\n"), "setboard " + Middlegame + "\n"}) {
        e2e::Options o;
        o.input = Hello + "easy\nlevel 0 5 0\nsetboard " + Middlegame + "\ngo\n";
        o.steps = {{finish, "", 400}, {"ping 3\n", "", 300}, {"quit\n", "pong 3", 0}};
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_TRUE(r.steps_done) << r.out;
        EXPECT_FALSE(r.Has("\nmove ")) << finish << r.out;
    }
}

TEST(XboardDialogue, PlayotherAndHint) {
    e2e::Options o;
    o.input = Hello + "easy\nst 0.3\nnew\nforce\ne4\nplayother\nusermove e7e5\n";
    o.steps = {{"hint\n", "\nmove ", 0}, {"quit\n", "Hint: ", 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(r.out.find("Illegal"), std::string::npos) << r.out;
}

// An offered draw is taken only when the engine stands worse.
TEST(XboardDialogue, DrawOffersAreAnsweredByScore) {
    struct Case {
        std::string fen;
        bool accepts;
    };
    for (const Case &c : {Case{"3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", false},
                          Case{"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", true}}) {
        e2e::Options o;
        o.input = Hello + "easy\nst 0.3\nsetboard " + c.fen + "\ngo\n";
        o.steps = {{"draw\nping 4\n", "\nmove ", 0}, {"quit\n", "pong 4", 0}};
        e2e::Result r = e2e::RunVelk(o);
        ASSERT_TRUE(r.steps_done) << r.out;
        EXPECT_EQ(r.Has("offer draw"), c.accepts) << c.fen << "\n" << r.out;
    }
}

// Hopeless (a bare king against queen and rook): the third searched move is a resignation,
// unless the start-up key switches resigning off.
TEST(XboardDialogue, ResignsLostGamesUnlessSwitchedOff) {
    for (bool allowed : {true, false}) {
        e2e::Options o;
        if (!allowed) o.files = {{".velkrc", "resign=off\n"}};
        o.input = Hello + "easy\nst 0.2\nsetboard 7k/8/8/8/8/8/8/K1RQ4 b - - 0 1\ngo\n";
        o.steps = {{"usermove a1a2\n", "\nmove ", 0},
                   {"usermove a2a3\n", "\nmove ", 0},
                   {"quit\n", allowed ? "resign\n" : "\nmove ", 0}};
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_TRUE(r.steps_done) << r.out;
        EXPECT_EQ(r.Has("\nresign\n"), allowed) << r.out;
        EXPECT_EQ(r.Count("\nmove "), allowed ? 2 : 3) << r.out;
    }
}

// Under the interface standard output carries protocol lines and "#" comments only: no prompt,
// no escape sequence, no board diagram, and a game end is claimed once.
TEST(XboardDialogue, ProtocolStreamHoldsOnlyProtocolLines) {
    e2e::Options o;
    o.input = Hello + "new\npost\nst 0.3\nedit\n#\nKe1\nQd1\nc\nKh8\n.\nmemory 8\nbk\n"
                      "setboard 7k/8/5K2/8/8/8/8/6Q1 w - - 0 1\ngo\n";
    o.steps = {{"ping 5\n", "1-0 {White mates}\n", 300}, {"quit\n", "pong 5", 0}};
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    std::string out = AfterFeatures(r.out);
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    EXPECT_EQ(r.Count("1-0 {White mates}"), 1) << out;
    EXPECT_NE(out.find("# Hashtable sizes: 4096 k"), std::string::npos) << out;
    for (const std::string &l : Lines(out)) {
        bool ok = l.empty() || StartsWith(l, "# ") || StartsWith(l, "move ") ||
                  StartsWith(l, "pong ") || StartsWith(l, "1-0 ") || l[0] == '\t' ||
                  (l[0] >= '0' && l[0] <= '9');
        EXPECT_TRUE(ok) << "not a protocol line: '" << l << "'\n" << out;
    }
}

// While pondering, the posted variations start with the move pondered on, from the board the
// interface shows.
TEST(XboardDialogue, PonderLinesStartFromTheInterfacesBoard) {
    e2e::Options o;
    o.input = Hello + "hard\npost\nst 0.5\nsetboard " + Middlegame + "\ngo\n";
    // The ponder search's first posted line is awaited rather than timed: a loaded machine can
    // take longer than any fixed delay to post one.
    o.steps = {{"", "(in Permanent Brain)\n", 0}, {"force\n", " 1... ", 300}, {"quit\n", "", 200}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    size_t at = r.out.find("(in Permanent Brain)\n");
    std::string head = r.out.substr(0, at);
    std::string predicted = head.substr(head.rfind("): ") + 3);
    predicted = predicted.substr(0, predicted.find(' '));
    std::vector<Post> posts = PostLines(r.out.substr(at));
    ASSERT_FALSE(posts.empty()) << r.out;
    for (const Post &p : posts)
        EXPECT_TRUE(StartsWith(p.text, "1... " + predicted + " ")) << p.text << "\n" << r.out;
}

} // namespace
