// Dialogues with the UCI driver over standard input: each case is a table of command lines and
// the answer each one must produce before the next line is sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

struct Exchange {
    std::string send;   // one command line (without the line feed)
    std::string answer; // text that must follow it in the output before the next line ("": none)
};

// Runs the exchanges in order; `close` ends the input after the last one (else "quit" is sent).
e2e::Result Dialogue(const std::vector<Exchange> &table, int timeout_ms = 20000) {
    e2e::Options o;
    o.timeout_ms = timeout_ms;
    o.close_input = true;
    std::string wait;
    for (const Exchange &x : table) {
        o.steps.push_back({x.send + "\n", wait, 0});
        wait = x.answer;
    }
    o.steps.push_back({"quit\n", wait, 0});
    return e2e::RunVelk(o);
}

// The word after `key` in a line ("" when missing).
std::string Field(const std::string &line, const std::string &key) {
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

std::vector<std::string> Matching(const std::string &out, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &l : Lines(out))
        if (StartsWith(l, prefix)) found.push_back(l);
    return found;
}

// The last "info depth" line before each "bestmove" line.
std::vector<std::string> LastInfoPerSearch(const std::string &out) {
    std::vector<std::string> found;
    std::string last;
    for (const std::string &l : Lines(out)) {
        if (StartsWith(l, "info depth ")) last = l;
        if (StartsWith(l, "bestmove ")) found.push_back(last);
    }
    return found;
}

// The move of the n-th "bestmove" line (0 = first), "" when there is none.
std::string BestMove(const std::string &out, size_t n = 0) {
    std::vector<std::string> best = Matching(out, "bestmove ");
    if (n >= best.size()) return "";
    std::string rest = best[n].substr(9);
    return rest.substr(0, rest.find(' '));
}

// A move is legal when the driver takes it in a position line (it reports an illegal one).
bool LegalIn(const std::string &position, const std::string &move) {
    e2e::Result r =
        Dialogue({{"uci", "uciok"}, {position + " " + move, ""}, {"isready", "readyok"}});
    return r.Has("readyok") && !r.Has("info string illegal");
}

const std::string Middlegame =
    "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1";

TEST(Uci, HandshakeOptionsAndADepthSearch) {
    e2e::Result r = Dialogue({{"uci", "uciok"},
                              {"isready", "readyok"},
                              {"position startpos moves e2e4", ""},
                              {"go depth 8", "bestmove "}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    for (const char *line : {"id name Velk ", "id author ", "option name Hash type spin default ",
                             "option name Ponder type check", "option name OwnBook type check",
                             "option name GaviotaTbPath type string",
                             "option name Clear Hash type button", "uciok", "readyok"})
        EXPECT_EQ(Matching(r.out, line).size(), 1u) << line << "\n" << r.out;
    // One info line per iteration, each a whole line with the usual fields, up to depth 8.
    std::vector<std::string> infos = Matching(r.out, "info depth ");
    ASSERT_FALSE(infos.empty()) << r.out;
    const std::string &last = infos.back();
    EXPECT_EQ(Field(last, "depth"), "8") << last;
    for (const char *key : {"seldepth", "score", "nodes", "nps", "time", "hashfull", "pv"})
        EXPECT_NE(last.find(std::string(" ") + key + " "), std::string::npos)
            << key << ": " << last;
    std::string move = BestMove(r.out);
    ASSERT_EQ(move.size(), 4u) << r.out;
    EXPECT_TRUE(LegalIn("position startpos moves e2e4", move)) << move;
    // The predicted reply is legal after the best move.
    std::string best = Matching(r.out, "bestmove ").front();
    std::string ponder = Field(best + " ", "ponder");
    if (!ponder.empty()) {
        EXPECT_TRUE(LegalIn("position startpos moves e2e4 " + move, ponder)) << best;
    }
    // Nothing but protocol lines after "uci": no prompt, no escape sequence.
    std::string after = r.out.substr(r.out.find("id name"));
    EXPECT_EQ(after.find('\033'), std::string::npos);
    EXPECT_EQ(after.find("White("), std::string::npos) << after;
    EXPECT_EQ(after.find("Black("), std::string::npos) << after;
}

TEST(Uci, MoveTimeIsHonoured) {
    e2e::Result r =
        Dialogue({{"uci", "uciok"}, {Middlegame, ""}, {"go movetime 300", "bestmove "}});
    EXPECT_FALSE(Matching(r.out, "info depth ").empty()) << r.out;
    // The closing totals line reports the whole search: a little less than the 300 ms, never
    // much more.
    std::vector<std::string> totals = Matching(r.out, "info time ");
    ASSERT_EQ(totals.size(), 1u) << r.out;
    int ms = std::stoi(Field(totals.back(), "time"));
    EXPECT_GE(ms, 220) << totals.back();
    EXPECT_LE(ms, 600) << totals.back();
}

TEST(Uci, InfiniteAndPonderWaitForTheInterface) {
    e2e::Options o;
    o.timeout_ms = 20000;
    o.input = "uci\n" + Middlegame + "\ngo infinite\n";
    o.steps = {
        {"isready\n", "info depth 3", 0}, // answered during the search
        {"stop\n", "readyok", 300},       // no answer before it
        {"go ponder wtime 2000 btime 2000\n", "bestmove ", 0},
        {"ponderhit\n", "info depth 2", 200},
        {"position startpos moves e2e4\ngo ponder wtime 60000 btime 60000\n", "bestmove ", 0},
        {"stop\n", "info depth 2", 200},
        {"quit\n", "bestmove ", 0},
    };
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_FALSE(r.timed_out);
    size_t ready = r.out.find("readyok"), first = r.out.find("bestmove ");
    EXPECT_LT(ready, first) << r.out;
    EXPECT_EQ(Matching(r.out, "bestmove ").size(), 3u) << r.out;
}

// A search that ends by itself while pondering (one legal move) still waits for "ponderhit".
TEST(Uci, PonderOnASingleMoveWaits) {
    e2e::Options o;
    o.input = "uci\nposition fen 7k/8/8/8/8/8/6q1/7K w - - 0 1\ngo ponder\n";
    o.steps = {
        {"isready\n", "uciok", 300},
        {"ponderhit\n", "readyok", 300},
        {"quit\n", "bestmove ", 0},
    };
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_LT(r.out.find("readyok"), r.out.find("bestmove h1g2")) << r.out;
}

TEST(Uci, ScoresFromTheSideToMoveAndMates) {
    e2e::Result r = Dialogue({
        {"uci", "uciok"},
        // Black to move, a queen up.
        {"position fen 3qk3/8/8/8/8/8/8/3RK3 b - - 0 1", ""},
        {"go depth 4", "bestmove "},
        // White mates in one.
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", ""},
        {"go depth 4", "bestmove a1a8"},
        // Black is mated soon, whatever it plays.
        {"position fen 7k/8/5K2/8/8/8/8/Q7 b - - 0 1", ""},
        {"go depth 6", "bestmove "},
    });
    std::vector<std::string> infos = LastInfoPerSearch(r.out);
    ASSERT_EQ(infos.size(), 3u) << r.out;
    EXPECT_EQ(Field(infos[0], "score"), "cp") << infos[0];
    EXPECT_GT(std::stoi(Field(infos[0], "cp")), 300) << infos[0];
    EXPECT_NE(infos[1].find(" score mate 1 "), std::string::npos) << infos[1];
    EXPECT_NE(infos[2].find(" score mate -"), std::string::npos) << infos[2];
}

TEST(Uci, PositionsWithMovesCastlingAndPromotion) {
    e2e::Result r = Dialogue({
        {"uci", "uciok"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6", ""},
        {"go depth 3 searchmoves f1e1 d2d3", "bestmove "},
        {"position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1 moves e7e8q g7h6", ""},
        {"go depth 3", "bestmove "},
    });
    EXPECT_FALSE(r.Has("info string")) << r.out;
    EXPECT_EQ(Matching(r.out, "bestmove ").size(), 2u) << r.out;
    std::string first = BestMove(r.out, 0);
    EXPECT_TRUE(first == "f1e1" || first == "d2d3") << first;
    EXPECT_TRUE(LegalIn("position fen 4Q3/8/7k/8/8/8/8/4K3 w - - 0 1 moves", BestMove(r.out, 1)))
        << r.out;
}

// Bad lines are answered with a message and change nothing; the engine carries on.
TEST(Uci, BadInputKeepsThePreviousPosition) {
    e2e::Result r = Dialogue({
        {"uci", "uciok"},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", ""},
        {"position fen this is no fen", "info string "},
        {"position startpos moves e2e4 e7e4", "info string illegal move e7e4"},
        {"position", "info string "},
        {"setoption name NoSuchOption value 3", "info string unknown option"},
        {"setoption name Hash value 0", "info string Hash"},
        {"xyzzy", "info string unknown command xyzzy"},
        {"go depth x", "info string go depth needs a number"},
        {"go depth 2", "bestmove "},
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    // Still the position with the single legal reply Kxg2.
    EXPECT_EQ(BestMove(r.out), "h1g2") << r.out;
}

// The shipped book answers a timed search at once (no thinking lines); OwnBook false searches.
TEST(Uci, OwnBookAnswersFromTheBook) {
    e2e::Result r = Dialogue({
        {"uci", "uciok"},
        {"position startpos", ""},
        {"go wtime 60000 btime 60000", "bestmove "},
        {"setoption name OwnBook value false", ""},
        {"go wtime 60000 btime 60000 movestogo 40", "bestmove "},
    });
    size_t first_best = r.out.find("bestmove ");
    ASSERT_NE(first_best, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("info depth"), r.out.find("info depth", first_best)) << r.out;
    EXPECT_NE(r.out.find("info depth", first_best), std::string::npos) << r.out;
    EXPECT_EQ(Matching(r.out, "bestmove ").size(), 2u) << r.out;
}

TEST(Uci, OptionsAndNodeLimit) {
    e2e::Result r = Dialogue({
        {"uci", "uciok"},
        {"setoption name Hash value 8", "info string Hashtable sizes"},
        {"setoption name Clear Hash", ""},
        {"setoption name OwnBook value false", ""},
        {"ucinewgame", ""},
        {"position startpos", ""},
        {"go nodes 20000", "bestmove "},
        {"isready", "readyok"},
    });
    std::vector<std::string> infos = Matching(r.out, "info depth ");
    ASSERT_FALSE(infos.empty()) << r.out;
    // Without the book the start position is searched; the limit stops it near 20000 nodes.
    EXPECT_LE(std::stol(Field(infos.back(), "nodes")), 40000L) << infos.back();
    EXPECT_FALSE(r.Has("info string unknown")) << r.out;
}

// Every "go" ends in a bestmove. A missing, non-numeric or out-of-range value is reported and
// answered at once, without a search, with the best move found so far in that position.
TEST(Uci, EveryGoEndsInABestmove) {
    const std::vector<std::string> bad = {"go movetime abc",
                                          "go depth",
                                          "go wtime abc btime 100",
                                          "go nodes 0",
                                          "go depth 0",
                                          "go movetime 0",
                                          "go mate 0",
                                          "go wtime -100 btime -100",
                                          "go depth 3x",
                                          "go movestogo 0 wtime 1000 btime 1000",
                                          "go winc -5 wtime 1000",
                                          "go infinite nodes -1"};
    std::vector<Exchange> table = {{"uci", "uciok"}, {Middlegame, ""}, {"go depth 4", "bestmove "}};
    for (const std::string &go : bad)
        table.push_back({go, "bestmove "});
    e2e::Result r = Dialogue(table);
    ASSERT_TRUE(r.steps_done) << r.out;
    const std::string searched = BestMove(r.out, 0);
    ASSERT_FALSE(searched.empty()) << r.out;
    const std::string after = r.out.substr(r.out.find("bestmove "));
    EXPECT_EQ(after.find("info depth"), std::string::npos) << after;
    EXPECT_EQ(Matching(after, "info string go ").size(), bad.size()) << after;
    ASSERT_EQ(Matching(r.out, "bestmove ").size(), bad.size() + 1) << r.out;
    for (size_t i = 1; i <= bad.size(); i++)
        EXPECT_EQ(BestMove(r.out, i), searched) << bad[i - 1] << "\n" << after;
    // A fresh position has no move found yet: the first legal one.
    e2e::Result fresh = Dialogue({{"uci", "uciok"},
                                  {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", ""},
                                  {"go depth 0", "bestmove "}});
    EXPECT_EQ(BestMove(fresh.out), "h1g2") << fresh.out;
}

// The lines of a bench line without its time: number, move, score, nodes and position.
std::string WithoutTime(const std::string &line) {
    size_t nodes = line.find(" nodes ");
    size_t secs = line.find(" s  ");
    if (nodes == std::string::npos || secs == std::string::npos) return line;
    return line.substr(0, nodes) + line.substr(secs);
}

std::vector<std::string> BenchLines(const std::string &out) {
    std::vector<std::string> found;
    for (const std::string &l : Lines(out))
        if (l.find(" nodes ") != std::string::npos && l.find(" s  ") != std::string::npos)
            found.push_back(WithoutTime(l));
        else if (StartsWith(l, "Total nodes: "))
            found.push_back(l);
    return found;
}

// "bench 5" in a session with its own tables and a search before and after: the command line's
// lines and count; afterwards the session searches as deep as it is asked again.
TEST(Uci, BenchPrintsTheCommandLinesLines) {
    e2e::Result line = e2e::RunVelk("", {"--bench", "5"});
    std::vector<std::string> expected = BenchLines(line.out);
    ASSERT_EQ(expected.size(), 31u) << line.out;

    e2e::Options o;
    o.files = {{".velkrc", "ht=1m\n"}};
    o.steps = {{"uci\n", "", 0},
               {"position startpos moves e2e4\ngo depth 6\n", "uciok", 0},
               {"bench 5\n", "bestmove ", 0},
               {"go depth 8\n", "Nodes/second: ", 0},
               {"bench x\n", "bestmove ", 0},
               {"quit\n", "info string usage: bench [depth 1..40]", 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    EXPECT_EQ(BenchLines(r.out), expected) << r.out;
    std::vector<std::string> infos = LastInfoPerSearch(r.out);
    ASSERT_EQ(infos.size(), 2u) << r.out;
    EXPECT_EQ(Field(infos[1], "depth"), "8") << infos[1];
}

// The defaults are the values in force when the driver took over, the start-up file's included,
// and stay so after the interface changed the options.
TEST(Uci, OptionDefaultsAreTheValuesInForce) {
    e2e::Options o;
    o.files = {{".velkrc", "tbpath=/no/such/tables\n"}};
    o.steps = {{"uci\n", "", 0},
               {"setoption name GaviotaTbPath value /other\nsetoption name OwnBook value "
                "false\nuci\n",
                "uciok", 0},
               {"quit\n", "uciok", 0}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    for (const char *line : {"option name GaviotaTbPath type string default /no/such/tables",
                             "option name OwnBook type check default true",
                             "option name BookFile type string default <empty>"})
        EXPECT_EQ(Matching(r.out, line).size(), 2u) << line << "\n" << r.out;
}

} // namespace
