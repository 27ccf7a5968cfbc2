// Dialogues with a search on four threads: the thread options of each interface, analysis,
// pondering, a ponder hit and "stop" while the helpers run, and the limits counted over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::Lines;
using e2e::StartsWith;

std::vector<std::string> Matching(const std::string &out, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &l : Lines(out))
        if (StartsWith(l, prefix)) found.push_back(l);
    return found;
}

// The word after `key` in a line ("" when missing).
std::string Field(const std::string &line, const std::string &key) {
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

const std::string Middlegame =
    "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1\n";

// Each "go" on four threads ends in one bestmove when the interface says so: "stop" ends an
// infinite search and a ponder search, "ponderhit" makes a ponder search the engine's own; a
// depth and a node count (over all threads) end a search by themselves.
TEST(ThreadsDialogue, UciSearchesOnFourThreads) {
    e2e::Options o;
    o.timeout_ms = 30000;
    o.input = "uci\nsetoption name Threads value 0\nsetoption name Threads value 4\n"
              "setoption name OwnBook value false\n";
    o.input += Middlegame;
    o.input += "go infinite\n";
    o.steps = {
        {"isready\n", "info depth 3", 0},
        {"stop\n", "readyok", 300},
        {"go ponder wtime 2000 btime 2000\n", "bestmove ", 0},
        {"ponderhit\n", "info depth 2", 200},
        {"position startpos moves e2e4\ngo ponder wtime 60000 btime 60000\n", "bestmove ", 0},
        {"stop\n", "info depth 2", 200},
        {"go depth 9\n", "bestmove ", 0},
        {"position startpos moves d2d4\ngo nodes 200000\n", "bestmove ", 0},
        {"quit\n", "bestmove ", 0},
    };
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Matching(r.out, "option name Threads type spin default 1 min 1 max ").size(), 1u)
        << r.out;
    EXPECT_TRUE(r.Has("info string Threads takes 1 to ")) << r.out;
    const std::vector<std::string> best = Matching(r.out, "bestmove ");
    ASSERT_EQ(best.size(), 5u) << r.out;
    // The depth search reaches its depth; the node count stops near its limit.
    std::string at_depth, at_nodes;
    size_t search = 0;
    for (const std::string &l : Lines(r.out)) {
        if (StartsWith(l, "info depth ") && search == 3) at_depth = l;
        if (StartsWith(l, "info depth ") && search == 4) at_nodes = l;
        if (StartsWith(l, "bestmove ")) search++;
    }
    EXPECT_EQ(Field(at_depth, "depth"), "9") << r.out;
    ASSERT_FALSE(at_nodes.empty()) << r.out;
    EXPECT_LE(std::stol(Field(at_nodes, "nodes")), 300000L) << at_nodes;
}

// Under XBoard: the smp feature and "cores", analysis with its status request and its end, and a
// game move with pondering after it, on four threads.
TEST(ThreadsDialogue, XBoardAnalysisAndPonderingOnFourThreads) {
    e2e::Options o;
    o.timeout_ms = 30000;
    o.close_input = false;
    o.input = "xboard\nprotover 2\ncores x\ncores 4\npost\n"
              "setboard r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1\n"
              "analyze\n";
    o.steps = {
        {".\n", "\n5 ", 0},
        {"exit\nhard\nlevel 0 0:02 0\ntime 200\notim 200\ngo\n", "stat01: ", 0},
        {"", "(in Permanent Brain)", 0},
        {"quit\n", "", 500},
    };
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_TRUE(r.steps_done) << r.out;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> features = Matching(r.out, "feature ");
    ASSERT_FALSE(features.empty()) << r.out;
    EXPECT_NE(features.front().find(" smp=1 "), std::string::npos) << features.front();
    EXPECT_TRUE(r.Has("Error (bad number): cores x")) << r.out;
    EXPECT_EQ(Matching(r.out, "move ").size(), 1u) << r.out;
    EXPECT_FALSE(r.Has("Illegal move")) << r.out;
}

// The console's "cpu" and "threads" and the start-up key say how many threads run.
TEST(ThreadsDialogue, ConsoleAndStartUpSetTheThreads) {
    e2e::Options o;
    o.files = {{".velkrc", "cpu=2\n"}};
    o.input = "threads 3\ncpu 1\nquit\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    // A machine of one core runs one thread, whatever is asked.
    EXPECT_TRUE(r.Has("    Searching on 2 threads of ") || r.Has("Searching on 1 thread of 1 "))
        << r.out;
    EXPECT_TRUE(r.Has("Searching on 3 threads.\n") || r.Has("of 1 cores")) << r.out;
    EXPECT_TRUE(r.Has("Searching on 1 thread.\n")) << r.out;
}

} // namespace
