// Start-up through the built program: banner, configuration file, options, log file, bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "e2e_support.h"

namespace {

// Checked as a prefix of the output, so the leading line feed and each blank count. The text stops
// in mid-line because the number after it differs between machines. A new version number, hash
// total or wording in the program has to be matched here.
const char Banner[] = "\nVelk 0.9.6-pre AB, a chess engine and workbench\n"
                      "    Copyright (c) 2026 The Velk developers\n"
                      "    MIT licence: type \"warranty\" and \"distribution\" for its terms.\n"
                      "    Hash tables: 34 MB in total; change them with \"ht <size>\".\n"
                      "    Evaluation: classical (\"nnue on\" for the network).\n"
                      "    Searching on 1 thread of "; // the machine's cores follow

// Empty input means the harness closes the pipe at once, so the program meets end of file at its
// first prompt and must still leave with 0.
TEST(Startup, EndOfInputAfterBannerAndOnePrompt) {
    e2e::Result r = e2e::RunVelk("");
    EXPECT_EQ(r.exit_code, 0);
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    EXPECT_EQ(r.out.rfind(Banner, 0), 0u) << r.out;
    EXPECT_TRUE(r.Has("Hashtable sizes: "));
    EXPECT_TRUE(r.Has("\nTimecontrol is 60 moves in 5 mins\nWhite(1): ")) << r.out;
    EXPECT_EQ(r.Count("White(1): "), 1);
    // The prompt is 10 characters long. Together with the count of 1 above, this shows that
    // nothing follows the single prompt, not even a line feed.
    EXPECT_EQ(r.out.substr(r.out.size() - 10), "White(1): ");
    // The log holds the same text: everything printed goes there.
    EXPECT_EQ(r.File("Velk.log"), r.out);
}

// Cuts from the label up to, but not including, the line feed. A missing line gives "", so
// comparing two results means something only when one of them is also checked against literal
// text, as rc is below.
std::string HashLine(const e2e::Result &r) {
    size_t at = r.out.find("Hashtable sizes: ");
    return at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
}

// Four runs, each in its own fresh directory, share one Options object; an assignment to files or
// args replaces the earlier value, and what isn't assigned carries over to the next run.
TEST(Startup, ConfigurationFileThenCommandLine) {
    e2e::Options o;
    // The two files disagree on purpose: the 1m result (512 k + 256 k + 256 k = 1024 k) shows that
    // .velkrc wins over Velk.ini when both exist.
    o.files = {{".velkrc", "# sizes\nht=1m\n"}, {"Velk.ini", "ht=4m\n"}};
    e2e::Result rc = e2e::RunVelk(o);
    EXPECT_EQ(HashLine(rc), "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)");

    // With .velkrc gone, the same size can only come from Velk.ini, so that file is read as well.
    o.files = {{"Velk.ini", "ht=1m\n"}};
    e2e::Result ini = e2e::RunVelk(o);
    EXPECT_EQ(HashLine(ini), HashLine(rc));

    o.files = {{".velkrc", "ht=4m\n"}};
    o.args = {"-ht", "1m"}; // the command line decides
    e2e::Result cl = e2e::RunVelk(o);
    EXPECT_EQ(HashLine(cl), HashLine(rc));

    o.files = {{".velkrc", "ht =1m\n ht=1m\n"}}; // keys with blanks match nothing
    o.args = {"extra", "-ht"};                   // "-ht" last: ignored
    e2e::Result def = e2e::RunVelk(o);
    // A run without files or arguments supplies the default size. The inequality with rc below is
    // needed too: it shows that the default isn't 1m, so an ignored line and an applied one can be
    // told apart.
    e2e::Result plain = e2e::RunVelk("");
    EXPECT_EQ(HashLine(def), HashLine(plain));
    EXPECT_NE(HashLine(def), HashLine(rc));
    EXPECT_EQ(def.exit_code, 0);
}

TEST(Startup, EachLineNotUnderstoodIsReportedOnce) {
    e2e::Options o;
    o.files = {{".velkrc", "# tablebases\ntbpath /usr/share/gaviotatb/gtb1\n\nautosave=true\n"
                           "hashsize=64m\n  \nht=1m\n"}};
    o.input = "e4\nquit\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.Count("not understood"), 2) << r.out;
    EXPECT_TRUE(r.Has(".velkrc line 2 not understood (lines are key=value): "
                      "tbpath /usr/share/gaviotatb/gtb1\n"))
        << r.out;
    // This line does have the key=value form; it is the unknown key that gets it reported, with
    // the same message.
    EXPECT_TRUE(r.Has(".velkrc line 5 not understood (lines are key=value): hashsize=64m\n"))
        << r.out;
    // The lines around them still apply.
    EXPECT_EQ(HashLine(r), "Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)");
    // autosave=true stands between the two bad lines, and the saved game is the visible proof that
    // it took effect. The input plays e4 so that there is a game to save.
    EXPECT_TRUE(r.HasFile("save_000.pgn"));
}

// The size 10k is chosen for its message: it is below the 64k minimum, so the complaint in the
// output proves that -ht was handled before the self-test ended the run. The "help" on standard
// input and the argument after --test have no part in the checks.
TEST(Startup, SelfTestRunsAfterTheHashOptionAndExits) {
    e2e::Result r = e2e::RunVelk("help\n", {"-ht", "10k", "--test", "ignored"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("I need at least 64k of hashtables.\n")); // the size came first
    EXPECT_FALSE(r.Has("Velk 0.9.6-pre AB"));                   // no banner
    EXPECT_FALSE(r.Has("Hashtable sizes:"));
    EXPECT_FALSE(r.Has("White(1): "));

    // The argument after "-ht" is the size, and is then compared with "--test" like any other.
    e2e::Result sized = e2e::RunVelk("", {"-ht", "--test"});
    // "--test" does double duty here, as the size for -ht and as the option itself; the exit
    // without a banner shows that the self-test was still chosen.
    EXPECT_EQ(sized.exit_code, 0);
    EXPECT_FALSE(sized.Has("Velk 0.9.6-pre AB"));
}

TEST(Startup, HelpVersionAndUnknownOptions) {
    e2e::Result help = e2e::RunVelk("", {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char *text : {"Usage: velk [options]\n", "  -ht <size>", "  --bench [depth]",
                             "  --version", "  ht=<size>", "  tbpath=<dirs>", "  autosave=true",
                             "  polybook=<file>", "  resign=off", "  cpu=<n>"})
        EXPECT_TRUE(help.Has(text)) << text;
    EXPECT_FALSE(help.Has("White(1): "));
    // No log file may be left behind, so the help text has to be printed and the program ended
    // before the log is opened.
    EXPECT_FALSE(help.HasFile("Velk.log"));

    e2e::Result version = e2e::RunVelk("", {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Compared whole, not searched, so a banner, prompt or any other extra output fails the test.
    EXPECT_EQ(version.out, "Velk 0.9.6-pre AB\n");

    // Reported, and the engine starts all the same.
    e2e::Result unknown = e2e::RunVelk("", {"--hash", "-ht", "1m", "-ht"});
    // One command line carries three cases: an unknown option, a complete "-ht 1m" and a final
    // "-ht" with no size. The last must not undo the 1m already set.
    EXPECT_EQ(unknown.exit_code, 0);
    EXPECT_TRUE(unknown.Has("Unknown option --hash (velk --help lists the options)\n"));
    EXPECT_EQ(unknown.Count("Unknown option"), 1); // the size after -ht is no option
    EXPECT_TRUE(unknown.Has("Option -ht needs a size (such as 64m)\n"));
    EXPECT_TRUE(unknown.Has("Hashtable sizes: 512 k, 256 k, 256 k (15, 13, 15 bits)\n"));
    EXPECT_TRUE(unknown.Has("White(1): "));
}

// Exit code 0 shows that too small a size isn't a start-up error: the program complains and goes
// on to end of input.
TEST(Startup, SmallHashSizeIsRaised) {
    e2e::Result r = e2e::RunVelk("", {"-ht", "10k"});
    EXPECT_TRUE(r.Has("I need at least 64k of hashtables.\n"));
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Startup, LogHoldsHiddenLevelsButNeverInput) {
    e2e::Result r = e2e::RunVelk("xboard\nhelp\nname Zaphod\nqqzz-typed-line\n\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.Has("following commands:"));
    EXPECT_FALSE(r.Has("Your name is"));
    // The replies to help and name are hidden from the console after "xboard" but must reach the
    // log.
    std::string log = r.File("Velk.log");
    EXPECT_NE(log.find("following commands:"), std::string::npos);
    EXPECT_NE(log.find("Your name is Zaphod\n"), std::string::npos);
    EXPECT_EQ(log.find("qqzz"), std::string::npos);
    // The reply reads "Your name is Zaphod", which doesn't contain "name Zaphod"; a match could
    // therefore only come from the typed line itself.
    EXPECT_EQ(log.find("name Zaphod"), std::string::npos);
}

TEST(Startup, LogHoldsLevelNineText) {
    // The board display's key line is level 9, which never reaches the console at the default
    // verbosity.
    e2e::Result r = e2e::RunVelk("show\n");
    EXPECT_FALSE(r.Has("Hashkey: ")) << r.out;
    EXPECT_NE(r.File("Velk.log").find("   Hashkey: "), std::string::npos) << r.File("Velk.log");
}

// A book build writes no line per position into the log.
TEST(Startup, BookBuildLogsNoLinePerPosition) {
    e2e::Options o;
    // The game is placed in the run's directory, which is the child's working directory, so the
    // bare name given to bookup finds it.
    o.files = {{"g.pgn", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n"}};
    o.input = "bookup g.pgn\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.File("Velk.log").find("storing position"), std::string::npos) << r.File("Velk.log");
}

TEST(Startup, BadInputNeverCrashes) {
    // With "force" the engine doesn't answer moves itself, so a move played by the input leaves
    // Black to move and shows the Black(1) prompt checked at the end.
    std::string input = "force\n";
    input += std::string(5000, 'x') + "\n";
    input += std::string(3000, ' ') + "e4" + std::string(2000, ' ') + "\n";
    const char binary[] = "\x01\x02\xff\xfe\x80 garbage\n";
    // sizeof counts the closing zero byte, hence the - 1.
    input.append(binary, sizeof binary - 1);
    // The length must be passed explicitly, because appending this as a plain C string would stop
    // at the embedded zero. The expected reply "Your name is a" shows that the program drops what
    // follows that byte.
    const char with_nul[] = "name a\0b\n";
    input.append(with_nul, sizeof with_nul - 1);
    input += "help\r\n\t\n";
    input += "e4"; // last line without a line feed
    e2e::Result r = e2e::RunVelk(input);
    // A crash would show here as well: a child ended by a signal leaves exit_code at -1.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(r.Has("Your name is a\n"));
    EXPECT_TRUE(r.Has("Black(1): ")) << "the last line's move was played";
}

TEST(Startup, OneMegabyteOfRandomBytes) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. About one byte
    // in 256 is a line feed, which splits the megabyte into roughly 4096 lines.
    std::mt19937 gen(20261222);
    std::string input = "force\nlevel fixed/1\n";
    for (int i = 0; i < (1 << 20); i++)
        input += static_cast<char>(gen() & 0xff);
    e2e::Options o;
    o.input = input;
    // Twice the default timeout, since the input goes through a pipe piece by piece as the program
    // takes it.
    o.timeout_ms = 60000;
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

} // namespace

namespace {

// "Total nodes" of a --bench run, after checking its shape: 30 position lines whose counts add
// up to the total, then the speed line.
long long BenchTotal(const e2e::Result &r) {
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The -1 start values mark lines not seen: without a total line the sum can't equal -1, and
    // without a speed line the check for nps >= 0 fails.
    long long sum = 0, total = -1, nps = -1;
    int positions = 0;
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.out.substr(start, end - start);
        long long nodes = 0;
        if (std::sscanf(line.c_str(), "Total nodes: %lld", &total) == 1) continue;
        if (std::sscanf(line.c_str(), "Nodes/second: %lld", &nps) == 1) continue;
        const size_t at = line.find(" nodes ");
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns one. The explicit continue therefore has to skip the bad line.
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos) continue;
        // Steps back from " nodes " to the blank before the count. In "x 1234 nodes " at is 6, the
        // blank is found at 1 and reading starts at 2. With no such blank, npos + 1 wraps to 0,
        // the start of the line.
        const size_t from = line.rfind(' ', at - 1) + 1;
        EXPECT_EQ(std::sscanf(line.c_str() + from, "%lld", &nodes), 1) << line;
        sum += nodes;
        positions++;
    }
    // start stands just past the last line feed, so it equals the size only if the output ends
    // with one.
    EXPECT_EQ(start, r.out.size()) << "unfinished last line";
    EXPECT_EQ(positions, 30);
    EXPECT_GE(nps, 0);
    EXPECT_EQ(sum, total);
    return total;
}

// The benchmark reads no configuration, writes no log and gives the same total every run.
TEST(Startup, BenchIsReproducibleAndIgnoresTheConfiguration) {
    e2e::Options o;
    o.args = {"--bench", "3"};
    e2e::Result plain = e2e::RunVelk(o);
    const long long total = BenchTotal(plain);
    // A floor that keeps an empty or trivial search from passing as reproducible.
    EXPECT_GT(total, 1000);
    EXPECT_FALSE(plain.HasFile("Velk.log"));

    o.files = {{".velkrc", "ht=1m\n"}};
    // This second run at the same depth serves both claims: the total repeats, and the 1m table
    // size in .velkrc doesn't change it.
    EXPECT_EQ(BenchTotal(e2e::RunVelk(o)), total);

    o.args = {"--bench", "4"};
    // A deeper search must visit more nodes, which shows that the depth argument is really used.
    EXPECT_GT(BenchTotal(e2e::RunVelk(o)), total);
}

TEST(Startup, BenchRejectsABadDepth) {
    // 0 and 41 lie just outside the range 1 to 40, "3x" starts as a valid number, and "" reaches
    // the program as an argument that is present but empty.
    for (const char *depth : {"0", "41", "x", "3x", ""}) {
        e2e::Result r = e2e::RunVelk("", {"--bench", depth});
        EXPECT_EQ(r.exit_code, 2) << depth;
        EXPECT_EQ(r.out, "usage: velk --bench [depth 1..40]\n") << depth;
    }
}

} // namespace
