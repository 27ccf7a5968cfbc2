// Hash table sizes through every entry point of the built program: the start-up option and
// configuration file, the console's "ht", XBoard's "memory" and UCI's "Hash".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

const std::string Middlegame =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1";

// Megabytes of the last "Hashtable sizes: A k, B k, C k" line, -1 without one.
long long SizesLineMB(const std::string &out) {
    const size_t at = out.rfind("Hashtable sizes: ");
    long long a = 0, b = 0, c = 0;
    if (at == std::string::npos ||
        sscanf(out.c_str() + at, "Hashtable sizes: %lld k, %lld k, %lld k", &a, &b, &c) != 3)
        return -1;
    return (a + b + c) >> 10;
}

// The number after `key` in the output (the first occurrence), -1 without one.
long long NumberAfter(const std::string &out, const std::string &key) {
    const size_t at = out.find(key);
    return at == std::string::npos ? -1 : atoll(out.c_str() + at + key.size());
}

long long HalfOfThisMachineMB() {
    return (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) / 2 >> 20;
}

TEST(HashTableStartUp, SizesLineFollowsTheOptionAndTheConfigurationFile) {
    struct {
        std::vector<std::string> args;
        std::string rc; // ".velkrc" contents, "" for none
        const char *sizes;
        bool complains;
    } cases[] = {
        {{}, "", "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n", false},
        {{"-ht", "64k"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", false},
        {{"-ht", "63k"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", true},
        {{"-ht", "64M"}, "", "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n", false},
        {{}, "ht=1m\n", "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)\n", false},
        {{"-ht", "64m"},
         "ht=1m\n",
         "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sizes);
        e2e::Options o;
        o.args = c.args;
        if (!c.rc.empty()) o.files = {{".velkrc", c.rc}};
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.Has(c.sizes)) << r.out;
        EXPECT_EQ(r.Has("I need at least 64k of hashtables.\n"), c.complains);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define VELK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_SANITIZED 1
#endif
#endif

// The program runs with the tables it reports: the banner, the sizes line and the UCI default
// all name the size that could be allocated.
TEST(HashTableStartUp, TablesThatDoNotFitAreHalvedInsteadOfCrashing) {
#ifdef VELK_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit leaves";
#else
    // 600 MB of address space cannot hold the 1026 MB that 2000m lays out.
    for (const char *input : {"", "uci\n"}) {
        SCOPED_TRACE(input);
        std::string out;
        e2e::TempDir dir;
        dir.Write("input", input);
        int status = e2e::RunShell("cd \"" + dir.path() + "\" && ulimit -v 600000 && \"" +
                                       VELK_BINARY + "\" -ht 2000m <input",
                                   60, &out);
        EXPECT_EQ(status, 0) << out;
        // Under UCI the start-up text goes to the log only.
        const std::string log = dir.Read("Velk.log");
        const long long used = NumberAfter(log, "Cannot allocate 1026 MB of hash tables; using ");
        ASSERT_GT(used, 0) << log;
        EXPECT_LT(used, 600);
        EXPECT_EQ(NumberAfter(log, "Hash tables: "), used) << log; // the banner
        EXPECT_EQ(SizesLineMB(log), used) << log;
        if (*input) {
            EXPECT_EQ(NumberAfter(out, "option name Hash type spin default "), used) << out;
        } else {
            EXPECT_NE(out.find("White(1): "), std::string::npos) << out;
        }
    }
#endif
}

// A size above the limit, through each entry point: capped with a message naming the size used,
// which is the size allocated, and the next search still moves in time.
TEST(HashTableEntryPoints, SizeAboveTheLimitIsCappedAndTheSearchMoves) {
    const std::string Xboard = "xboard\nprotover 2\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string rc; // ".velkrc" contents
        std::string input;
        std::string capped; // the message up to the size used
        std::string move;   // seen once the engine has moved
        bool banner;        // the size is asked for at start-up
    } cases[] = {
        {"-ht",
         {"-ht", "100g"},
         "",
         "easy\nepd " + Middlegame + "\nst 0.5\ngo\n",
         "Hash size 102400 MB capped at ",
         "Black(1): ",
         true},
        {"ht=",
         {},
         "ht=100g\n",
         "easy\nepd " + Middlegame + "\nst 0.5\ngo\n",
         "Hash size 102400 MB capped at ",
         "Black(1): ",
         true},
        {"ht",
         {},
         "",
         "ht 100000g\neasy\nepd " + Middlegame + "\nst 0.5\ngo\n",
         "Hash size 102400000 MB capped at ",
         "Black(1): ",
         false},
        {"memory",
         {},
         "",
         Xboard + "memory 100000\nnew\neasy\nforce\nsetboard " + Middlegame + "\nst 1\ngo\n",
         "# Hash size 100000 MB capped at ",
         "\nmove ",
         false},
        {"Hash",
         {},
         "",
         "uci\nsetoption name Hash value 100000\nposition fen " + Middlegame +
             "\ngo movetime 500\n",
         "info string Hash size 100000 MB capped at ",
         "\nbestmove ",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options o;
        o.args = c.args;
        if (!c.rc.empty()) o.files = {{".velkrc", c.rc}};
        o.input = c.input;
        o.steps = {{"quit\n", c.move, 0}};
        o.timeout_ms = 30000;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_TRUE(r.steps_done) << r.out;
        EXPECT_EQ(r.exit_code, 0);
        if (c.move == "Black(1): ") {
            EXPECT_TRUE(e2e::Announces(r.out, "White(1): ")) << r.out;
        }
        const long long used = NumberAfter(r.out, c.capped);
        EXPECT_TRUE(
            r.Has(c.capped + std::to_string(used) + " MB, the most this machine can give\n"))
            << r.out;
        EXPECT_GT(used, 0) << r.out;
        EXPECT_LE(used, HalfOfThisMachineMB());
        EXPECT_LE(used, 32768);
        EXPECT_EQ(SizesLineMB(r.out), used) << r.out;
        if (c.banner) {
            EXPECT_EQ(NumberAfter(r.out, "Hash tables: "), used) << r.out;
        }
    }
}

// Sizes that cannot be read are reported and leave the tables as they were; sizes below the
// minimum are raised to it.
TEST(HashTableEntryPoints, BadSizesAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message;
        const char *sizes; // the last sizes line afterwards
    } cases[] = {
        {{"-ht", "abc"},
         "",
         "Hash size abc not understood\n",
         "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n"},
        {{},
         "ht abc\n",
         "Hash size abc not understood\n",
         "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n"},
        {{"-ht", "1m"},
         "ht 64mb\n",
         "Hash size 64mb not understood\n",
         "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)\n"},
        {{},
         "ht 0\n",
         "I need at least 64k of hashtables.\n",
         "Hashtable sizes: 32 k, 16 k, 16 k (11, 9, 11 bits)\n"},
        {{},
         "xboard\nprotover 2\nmemory abc\nmemory 0\nmemory 2\n",
         "Error (bad size): memory abc\nError (bad size): memory 0\n",
         "# Hashtable sizes: 1024 k, 512 k, 512 k (16, 14, 16 bits)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        e2e::Options o;
        o.args = c.args;
        o.input = c.input;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.Has(c.message)) << r.out;
        const size_t last = r.out.rfind("Hashtable sizes: ");
        ASSERT_NE(last, std::string::npos) << r.out;
        const size_t line = r.out.rfind('\n', last) + 1;
        EXPECT_EQ(r.out.substr(line, r.out.find('\n', last) + 1 - line), c.sizes) << r.out;
    }
}

// UCI's Hash option: its default is the size in force when the driver takes over, its maximum the
// limit; a value above the maximum is capped, one that is no number of megabytes refused.
TEST(HashTableEntryPoints, UciHashOptionNamesTheLimitAndTheSizeInForce) {
    e2e::Options o;
    o.args = {"-ht", "1m"};
    o.input = "uci\nsetoption name Hash value abc\nsetoption name Hash value 0\n"
              "setoption name Hash value 8\nisready\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(NumberAfter(r.out, "option name Hash type spin default "), 1) << r.out;
    const long long max = NumberAfter(r.out, "option name Hash type spin default 1 min 1 max ");
    EXPECT_GT(max, 0) << r.out;
    EXPECT_LE(max, HalfOfThisMachineMB());
    EXPECT_LE(max, 32768);
    EXPECT_EQ(r.Count("info string Hash takes 1 to " + std::to_string(max) + " MB\n"), 2) << r.out;
    EXPECT_EQ(SizesLineMB(r.out), 6) << r.out; // 8 MB: 4 MB of transposition table, 1 MB caches
    EXPECT_TRUE(r.Has("readyok\n"));

    // The maximum itself is taken as it is; one more is capped.
    e2e::Result at =
        e2e::RunVelk("uci\nsetoption name Hash value " + std::to_string(max) +
                     "\nsetoption name Hash value " + std::to_string(max + 1) + "\nuci\n");
    EXPECT_EQ(at.Count(" capped at "), 1) << at.out;
    EXPECT_TRUE(at.Has("info string Hash size " + std::to_string(max + 1) + " MB capped at " +
                       std::to_string(SizesLineMB(at.out)) + " MB"))
        << at.out;
    // The default stays the size in force when the driver took over, as the other options' do
    // (64 MB asked for at the start: 32 MB of transposition table and two 1 MB caches).
    EXPECT_EQ(
        NumberAfter(at.out.substr(at.out.rfind("id name")), "option name Hash type spin default "),
        34)
        << at.out;
}

// The tables are kept from one search to the next (the same search again finds its own entries)
// and emptied by a new game and by "Clear Hash": the search then costs what the first one did.
TEST(HashTableEntryPoints, NewGameAndClearHashEmptyTheTablesAndNothingElseDoes) {
    const std::string search = "position fen " + Middlegame + "\ngo depth 7\n";
    e2e::Options o;
    o.input = "uci\n" + search;
    o.steps = {{search, "bestmove"},
               {"ucinewgame\n" + search, "bestmove"},
               {"setoption name Clear Hash\n" + search, "bestmove"},
               {"quit\n", "bestmove"}};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_TRUE(r.steps_done) << r.out;
    std::vector<long long> nodes;
    for (size_t at = r.out.find("info depth 7 "); at != std::string::npos;
         at = r.out.find("info depth 7 ", at + 1)) {
        const long long n = NumberAfter(r.out.substr(at, r.out.find('\n', at) - at), " nodes ");
        // The last line of a search names its final count; a search prints one or more.
        const size_t next = r.out.find("bestmove", at);
        if (r.out.find("info depth 7 ", at + 1) > next) nodes.push_back(n);
    }
    ASSERT_EQ(nodes.size(), 4u) << r.out;
    EXPECT_LT(nodes[1], nodes[0]) << r.out;
    EXPECT_EQ(nodes[2], nodes[0]) << r.out;
    EXPECT_EQ(nodes[3], nodes[0]) << r.out;
}

} // namespace
