// The second XBoard protocol as a strict interface reads it: the feature negotiation, the
// features announced (node rate, excluded moves, tablebase path), the engine's move texts and the
// end of a game.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::Post;
using e2e::PostLines;
using e2e::StartsWith;

const std::string Hello = "xboard\nprotover 2\n";

// The features a client gets that ends the negotiation at the first done=1, and whether any
// feature line came before "protover" (marked by the answer to a ping sent before it) or after
// that done=1.
struct Negotiation {
    std::map<std::string, std::string> features;
    int done_count = 0;
    bool early = false, late = false;
};

// "key=value" and key="quoted value" pairs of a feature line, after the word "feature".
std::vector<std::pair<std::string, std::string>> FeaturePairs(const std::string &line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = line.find(' ');
    while (at != std::string::npos && at < line.size()) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        size_t eq = line.find('=', at);
        if (eq == std::string::npos) break;
        std::string key = line.substr(at, eq - at), value;
        size_t end;
        if (eq + 1 < line.size() && line[eq + 1] == '"') {
            end = line.find('"', eq + 2);
            if (end == std::string::npos) break;
            value = line.substr(eq + 2, end - eq - 2);
            end++;
        } else {
            end = line.find(' ', eq);
            value = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
        }
        pairs.emplace_back(key, value);
        at = end;
    }
    return pairs;
}

Negotiation Negotiate(const std::string &out, const std::string &protover_marker) {
    Negotiation n;
    bool after_protover = false, ended = false;
    for (const std::string &l : Lines(out)) {
        if (l == protover_marker) after_protover = true;
        if (!StartsWith(l, "feature ")) continue;
        if (!after_protover) n.early = true;
        if (ended) n.late = true;
        for (const auto &[key, value] : FeaturePairs(l)) {
            if (key == "done") {
                n.done_count++;
                ended = ended || value == "1";
                continue;
            }
            if (!ended) n.features[key] = value;
        }
    }
    return n;
}

// "xboard" alone gets no features; "protover 2" gets them all in one list before the one done=1.
TEST(XboardFeatures, StrictClientFindsEveryFeatureBeforeTheFirstDone) {
    e2e::Options o;
    o.input = "xboard\nping 1\n";
    o.steps = {{"protover 2\n", "pong 1\n", 0}, {"ping 2\n", " done=1\n", 0}, {"", "pong 2", 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    Negotiation n = Negotiate(r.out, "pong 1");
    EXPECT_FALSE(n.early) << r.out;
    EXPECT_FALSE(n.late) << r.out;
    EXPECT_EQ(n.done_count, 1) << r.out;
    for (const char *key : {"ping", "setboard", "usermove", "analyze", "san", "name", "nps",
                            "exclude", "playother", "draw", "time", "memory", "reuse"})
        EXPECT_EQ(n.features[key], "1") << key << "\n" << r.out;
    EXPECT_EQ(n.features["myname"].rfind("Velk ", 0), 0u) << r.out;
    EXPECT_EQ(n.features["egt"], "gaviota") << r.out;
}

e2e::Result Talk(const std::string &input, const std::string &until) {
    e2e::Options o;
    o.input = input;
    o.steps = {{"quit\n", until, 0}};
    return e2e::RunVelk(o);
}

// The first move of a posted line ("1. Nxe5 Nxe5 2. ..." or "1. ... Nxe5"), without the marks of
// a fail high or low.
std::string FirstMove(const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        if (!word.empty() && word.back() != '.' && word != "..") {
            while (!word.empty() && (word.back() == '!' || word.back() == '?'))
                word.pop_back();
            return word;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// The engine's move ("move X"), "" when none came.
std::string EngineMove(const std::string &out) {
    size_t at = out.find("\nmove ");
    if (at == std::string::npos) return "";
    at += 6;
    return out.substr(at, out.find('\n', at) - at);
}

const std::string Middlegame =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1";

// Under "nps" the clock counts nodes: a fixed time or a time control becomes a node budget that
// no posted line exceeds, where the wall clock would have allowed a hundred times more.
TEST(XboardFeatures, NodeRateTurnsTheClockIntoNodes) {
    struct Case {
        std::string limit;
        unsigned budget;
    };
    for (const Case &c : {Case{"st 2", 2 * 3000}, Case{"level 40 1 0", 60 * 3000 / 40}}) {
        e2e::Result r =
            Talk(Hello + "easy\npost\nnps 3000\n" + c.limit + "\nsetboard " + Middlegame + "\ngo\n",
                 "\nmove ");
        ASSERT_TRUE(r.steps_done) << c.limit << "\n" << r.out;
        EXPECT_FALSE(r.Has("Error")) << r.out;
        std::vector<Post> posts = PostLines(r.out);
        ASSERT_FALSE(posts.empty()) << r.out;
        for (const Post &p : posts)
            EXPECT_LE(p.nodes, c.budget) << c.limit << "\n" << r.out;
    }
    e2e::Result bad = Talk(Hello + "nps fast\nping 1\n", "pong 1");
    EXPECT_TRUE(bad.Has("Error (bad rate): nps fast\n")) << bad.out;
}

// White mates with Ra8 only. Excluded, the search plays another move, in a game and in analysis;
// taken back in (or "include all"), it is found again. Lines after a pong come from the search
// that started after the exclusion.
TEST(XboardFeatures, ExcludedRootMovesAreNotSearched) {
    const std::string mate = "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n";
    struct Case {
        std::string exclusions, move;
        bool excluded;
    };
    for (const Case &c : {Case{"exclude a1a8\n", "", true}, Case{"exclude Ra8\n", "", true},
                          Case{"exclude all\ninclude a1a8\n", "a1a8", false},
                          Case{"exclude a1a8\ninclude all\n", "a1a8", false}}) {
        e2e::Result r = Talk(Hello + "easy\nsd 3\n" + mate + c.exclusions + "go\n", "\nmove ");
        ASSERT_TRUE(r.steps_done) << c.exclusions << r.out;
        const std::string move = EngineMove(r.out);
        if (c.excluded)
            EXPECT_NE(move, "a1a8") << c.exclusions << r.out;
        else
            EXPECT_EQ(move, c.move) << c.exclusions << r.out;
    }

    // Analysis: the move the analysis prefers at depth 5 is excluded; the lines between the
    // pongs come from the analysis that followed.
    std::string excluded;
    e2e::Options o;
    o.input = Hello + "post\nforce\nsetboard " + Middlegame + "\nanalyze\n";
    o.steps = {{"", "\n5 ", 0, 0,
                [&excluded](const std::string &out) {
                    excluded = FirstMove(PostLines(out).back().text);
                    return "exclude " + excluded + "\nping 1\n";
                }},
               {"exclude all\nping 2\n", "pong 1\n", 1000},
               {"ping 3\ninclude all\n", "pong 2\n", 500},
               {"exit\nexclude e2e5\nping 4\n", "\n3 ", 0},
               {"quit\n", "pong 4\n", 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    ASSERT_FALSE(excluded.empty()) << r.out;
    const size_t one = r.out.find("pong 1\n"), two = r.out.find("pong 2\n"),
                 three = r.out.find("pong 3\n");
    std::vector<Post> restricted = PostLines(r.out.substr(one, two - one));
    EXPECT_GE(restricted.size(), 3u) << r.out.substr(one, two - one);
    for (const Post &p : restricted)
        EXPECT_NE(FirstMove(p.text), excluded) << p.text;
    // Everything excluded: nothing to analyse, nothing posted.
    EXPECT_TRUE(PostLines(r.out.substr(two, three - two)).empty()) << r.out.substr(two);
    EXPECT_FALSE(PostLines(r.out.substr(three)).empty()) << r.out.substr(three);
    EXPECT_TRUE(r.Has("Error (illegal move): exclude e2e5\n")) << r.out;
}

TEST(XboardFeatures, EgtpathSetsTheGaviotaTables) {
    e2e::Result bad = Talk(Hello + "egtpath syzygy /tb\nping 1\n", "pong 1");
    EXPECT_TRUE(bad.Has("Error (unsupported tablebases): egtpath syzygy /tb\n")) << bad.out;
    EXPECT_FALSE(bad.Has("Illegal move")) << bad.out;
#if VELK_HAVE_GAVIOTA
    const std::string dir = "/usr/share/gaviotatb/gtb4";
    if (!std::ifstream(dir + "/krk.gtb.cp4").good()) GTEST_SKIP() << "no Gaviota 3-men tables";
    e2e::Result r = Talk(Hello + "egtpath gaviota " + dir + "\nping 1\n", "pong 1");
    EXPECT_TRUE(r.Has("# Found 3-men endgame table bases.\n")) << r.out;
#endif
}

// Coordinates with the promotion piece in lower case unless the interface took san=1; then SAN.
TEST(XboardFeatures, MoveTextsFollowTheNegotiation) {
    struct Case {
        std::string fen, coordinates, san;
    };
    for (const Case &c : {Case{"7k/8/8/8/8/8/1q6/K7 w - - 0 1", "a1b2", "Kxb2"},
                          Case{"8/P6k/8/8/8/8/8/K7 w - - 0 1", "a7a8q", "a8=Q"},
                          Case{"1n5k/P7/8/8/8/8/8/K7 w - - 0 1", "a7b8q", "axb8=Q+"}}) {
        for (bool san : {false, true}) {
            const std::string reply = san ? "accepted san\n" : "rejected san\n";
            e2e::Result r =
                Talk(Hello + reply + "easy\nsd 3\nsetboard " + c.fen + "\ngo\n", "\nmove ");
            ASSERT_TRUE(r.steps_done) << c.fen << "\n" << r.out;
            EXPECT_EQ(EngineMove(r.out), san ? c.san : c.coordinates) << c.fen << "\n" << r.out;
        }
    }
}

// A game over by dead-drawn material, the fifty-move rule, mate or stalemate: "go" is answered
// at once with the result and no move; a set-up or reached end is announced once, and a move
// after it is refused.
TEST(XboardFeatures, FinishedGamesAnswerGoWithTheResult) {
    struct Case {
        std::string setup, result;
    };
    const std::string knights = "Nf3\nNf6\nNg1\nNg8\n";
    for (const Case &c :
         {Case{"setboard 8/8/8/4k3/8/8/8/4KB2 w - - 0 1\n", "1/2-1/2 {Insufficient material}"},
          Case{"setboard 2b5/8/8/4k3/8/8/8/4KB2 b - - 0 1\n", "1/2-1/2 {Insufficient material}"},
          Case{"setboard 8/8/8/4k3/8/2N5/8/4K3 b - - 0 1\n", "1/2-1/2 {Insufficient material}"},
          Case{"new\nforce\n" + knights + knights, "1/2-1/2 {Draw by repetition}"},
          Case{"setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n", "1/2-1/2 {Stalemate}"},
          Case{"setboard 4R1k1/5ppp/8/8/8/8/8/K7 b - - 0 1\n", "1-0 {White mates}"}}) {
        e2e::Result r = Talk(Hello + "easy\nst 5\n" + c.setup + "ping 1\ngo\nping 2\n", "pong 2\n");
        ASSERT_TRUE(r.steps_done) << c.setup << "\n" << r.out;
        EXPECT_FALSE(r.Has("\nmove ")) << c.setup << "\n" << r.out;
        EXPECT_EQ(r.Count(c.result), 2) << c.setup << "\n" << r.out;
        const size_t pong = r.out.find("pong 1\n");
        EXPECT_EQ(r.out.substr(pong + 7, c.result.size() + 8), c.result + "\npong 2\n")
            << c.setup << "\n"
            << r.out;
    }

    // Reached by moves: Rxd1+ Kxd1 leaves the bare kings.
    e2e::Result r = Talk(Hello + "easy\nsd 2\nforce\nsetboard 8/8/8/4k3/3r4/8/8/3QK3 b - - 0 1\n"
                                 "usermove d4d1\nusermove e1d1\nping 1\nusermove e5e4\nping 2\n"
                                 "e5e4\nKe4\nping 3\ngo\nping 4\n",
                         "pong 4\n");
    ASSERT_TRUE(r.steps_done) << r.out;
    const std::string draw = "1/2-1/2 {Insufficient material}\n";
    const std::string expected = draw + "pong 1\nIllegal move: e5e4\npong 2\nIllegal move: e5e4\n" +
                                 "Illegal move: Ke4\npong 3\n" + draw + "pong 4\n";
    EXPECT_EQ(r.out.substr(r.out.find(draw), expected.size()), expected) << r.out;

    // The engine's own capture of the last rook: its move, then the result once.
    e2e::Options o;
    o.input = Hello + "easy\nsd 3\nsetboard 8/8/8/4k3/8/1n6/8/R3K3 b - - 0 1\ngo\n";
    o.steps = {{"ping 1\n", draw, 0}, {"quit\n", "pong 1\n", 0}};
    e2e::Result own = e2e::RunVelk(o);
    ASSERT_TRUE(own.steps_done) << own.out;
    EXPECT_EQ(EngineMove(own.out), "b3a1") << own.out;
    EXPECT_EQ(own.Count("1/2-1/2 {Insufficient material}"), 1) << own.out;
}

} // namespace
