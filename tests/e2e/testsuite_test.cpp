// EPD test suites and game annotation through the built program.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// WAC.001: mate in two, found at once; the same position with a wrong best move, with an
// avoid-move list, and a line that is no position at all.
const std::string kMate = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -";
const std::string kSolved = kMate + " bm Qg6; id \"WAC.001\";\n";
const std::string kWrongBest = kMate + " bm Kh1; id \"wrong\";\n";
const std::string kAvoid = kMate + " am Kh1; id \"avoid\";\n";
const std::string kMalformed = "8/8/8/8/8/8/8/8 w - - bm e4; id \"no kings\";\n";

// Runs the suite `contents`, placed as `name`, at a fixed depth of one.
e2e::Result RunSuite(const std::string &name, const std::string &contents) {
    e2e::Options o;
    o.files = {{name, contents}};
    o.input = "level fixed/1\ntest " + name + "\n";
    o.timeout_ms = 60000;
    return e2e::RunVelk(o);
}

TEST(TestSuite, RunsEveryProblemAndKeepsTheUnsolved) {
    e2e::Result r = RunSuite("suite.epd", kSolved + kWrongBest + "\n" + kAvoid + kMalformed);
    EXPECT_EQ(r.exit_code, 0);
    for (const char *problem : {"Problem 1:\n", "Problem 2:\n", "Problem 3:\n", "Problem 4:\n"})
        EXPECT_TRUE(r.Has(problem)) << problem;
    EXPECT_FALSE(r.Has("Problem 5:"));
    EXPECT_EQ(r.Count("solved!\n"), 3); // "not solved!" contains it too
    EXPECT_EQ(r.Count("not solved!\n"), 1);
    EXPECT_TRUE(r.Has("solved 1 out of 1  (BT2630 = 2630, LCT2 = 1930, BS2830 = 2830)\n"));
    EXPECT_TRUE(r.Has("solved 1 out of 2  (BT2630 = 2180, LCT2 = 1930, BS2830 = 2830)\n"));
    EXPECT_TRUE(r.Has("solved 2 out of 3  (BT2630 = 2330, LCT2 = 1960, BS2830 = 2830)\n")) << r.out;
    EXPECT_TRUE(r.Has("-----------------------------------------------\n\n"));
    // The line without kings is no problem: neither solved nor unsolved.
    EXPECT_TRUE(r.Has("Illegal position: White has no king\nNot a position: skipped, not "
                      "counted.\n"))
        << r.out;
    EXPECT_FALSE(r.Has("out of 4"));
    EXPECT_TRUE(r.Has("Lines that are not positions: 1 (skipped)\n")) << r.out;
    EXPECT_EQ(r.File("nsolved.epd"), kWrongBest);
}

// Lines that are not positions (free text, a bad placement, a board without kings) leave the
// counts and the ratings alone, and a best move written many times is reported once.
TEST(TestSuite, LinesThatAreNotPositionsAreSkipped) {
    std::string many = kMate + " bm";
    for (int i = 0; i < 5000; i++)
        many += " Qg6";
    many += ";\n"; // longer than a line: cut, but the position and its first moves stay
    e2e::Result r =
        RunSuite("suite.epd", "this is no position\n \t\n" + kMalformed +
                                  "rnbqkbnrr/8/8/8/8/8/8/4K3 w - -\n" + many + "x y z\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.Count("Not a position: skipped, not counted.\n"), 4) << r.out;
    EXPECT_EQ(r.Count("solved 1 out of 1  (BT2630 = 2630, LCT2 = 1930, BS2830 = 2830)\n"), 1)
        << r.out;
    EXPECT_FALSE(r.Has("out of 0"));
    EXPECT_FALSE(r.Has("out of 2"));
    EXPECT_TRUE(r.Has("Lines that are not positions: 4 (skipped)\n")) << r.out;
    EXPECT_EQ(r.Count("best move is Qg6\n"), 1) << r.out;
    EXPECT_EQ(r.File("nsolved.epd"), "");
}

// A problem is one line: past 255 characters the line is cut, and its tail is no problem of its
// own.
TEST(TestSuite, OverlongLineIsOneProblem) {
    const std::string head = kMate + " bm Qg6;";
    const std::string padded = head + std::string(255 - head.size(), ' ');
    const std::string longLine = padded + std::string(100, ' ') + "id \"long\";\n";
    // Exactly 255 characters before the line end: not cut, and kept whole in "nsolved.epd".
    const std::string wrong = kMate + " bm Kh1;";
    const std::string exact = wrong + std::string(255 - wrong.size(), ' ');
    e2e::Result r = RunSuite("suite.epd", longLine + exact + "\n" + kMalformed);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.Count("The line is longer than 255 characters: the rest is ignored.\n"), 1);
    EXPECT_TRUE(r.Has("solved 1 out of 1  (BT2630 = 2630, LCT2 = 1930, BS2830 = 2830)\n")) << r.out;
    EXPECT_TRUE(r.Has("solved 1 out of 2  ")) << r.out;
    EXPECT_FALSE(r.Has("Problem 4:"));
    EXPECT_EQ(r.File("nsolved.epd"), exact + "\n");
}

// Re-running the unsolved problems reads them all before the file is written anew.
TEST(TestSuite, UnsolvedFileCanBeTheSuite) {
    e2e::Result r = RunSuite("nsolved.epd", kWrongBest + kSolved);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("solved 1 out of 2  (BT2630 = 2180, LCT2 = 1930, BS2830 = 2830)\n")) << r.out;
    EXPECT_EQ(r.File("nsolved.epd"), kWrongBest);
}

// A legal position without a best move that can be judged (none that is legal, an empty list, no
// "bm" at all) is skipped like a line that is no position, and counted nowhere.
TEST(TestSuite, PositionsWithoutAUsableBestMoveAreSkipped) {
    const std::string unusable[] = {
        kMate + " bm Zz9; id \"illegal\";\n",
        kMate + " bm ;\n",
        kMate + " bm;\n",
        kMate + " id \"no bm\";\n",
        kMate + "\n",
        kMate + " bm Zz9; am Kh1;\n",
        kMate + " am Zz9;\n",
    };
    std::string suite;
    for (const std::string &line : unusable)
        suite += line;
    e2e::Result r = RunSuite("suite.epd", suite + kSolved);
    EXPECT_EQ(r.exit_code, 0);
    const int n = int(std::size(unusable));
    EXPECT_EQ(r.Count("No usable best move: skipped, not counted.\n"), n) << r.out;
    EXPECT_EQ(r.Count("not solved!\n"), 0) << r.out;
    EXPECT_TRUE(r.Has("Problem " + std::to_string(n + 1) + ":\n")) << r.out;
    EXPECT_TRUE(r.Has("solved 1 out of 1  (BT2630 = 2630, LCT2 = 1930, BS2830 = 2830)\n")) << r.out;
    EXPECT_FALSE(r.Has("out of 2")) << r.out;
    EXPECT_TRUE(
        r.Has("Positions without a usable best move: " + std::to_string(n) + " (skipped)\n"))
        << r.out;
    EXPECT_EQ(r.File("nsolved.epd"), "");
}

// The record of unsolved problems is replaced only by a run that searched a problem: a directory,
// a missing file or a file without problems leave it as it was.
TEST(TestSuite, RunWithoutProblemsKeepsTheUnsolvedRecord) {
    const std::string record = kWrongBest;
    e2e::Options o;
    o.files = {{"nsolved.epd", record},
               {"none.epd", kMalformed + kMate + " bm Zz9;\n"},
               {"empty.epd", ""}};
    o.input = "test /\ntest none.epd\ntest empty.epd\ntest missing.epd\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Can't open /: Is a directory\n")) << r.out;
    EXPECT_TRUE(r.Has("No problem in none.epd: nsolved.epd is unchanged.\n")) << r.out;
    EXPECT_TRUE(r.Has("No problem in empty.epd: nsolved.epd is unchanged.\n")) << r.out;
    EXPECT_EQ(r.File("nsolved.epd"), record);
    EXPECT_FALSE(r.HasFile("nsolved.epd.tmp"));
}

TEST(TestSuite, UsageAndMissingFile) {
    e2e::Result r = e2e::RunVelk("test\ntest missing.epd\nanno\nanno missing.pgn w\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Usage: test <filename>\n"));
    EXPECT_TRUE(r.Has("Can't open missing.epd: No such file or directory\n"));
    EXPECT_TRUE(r.Has("Usage: anno <file> [w|b|wb]\n"));
    EXPECT_TRUE(r.Has("Can't open missing.pgn: No such file or directory\n"));
    EXPECT_FALSE(r.HasFile("nsolved.epd"));
}

// Two short games (Black's mate in one is found at once): every move is shown, searches only for
// the chosen side.
const std::string kGames =
    "[Event \"one\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n"
    "[Event \"two\"]\n[White \"C\"]\n[Black \"D\"]\n[Result \"*\"]\n\n1. d4 {a comment} *\n";

struct AnnoCase {
    const char *side;
    int searches;
};

TEST(Annotation, ShowsEveryMoveAndSearchesForTheChosenSide) {
    const AnnoCase cases[] = {{"", 5}, {" w", 3}, {" b", 2}};
    for (const AnnoCase &c : cases) {
        SCOPED_TRACE(c.side);
        e2e::Options o;
        o.files = {{"games.pgn", kGames}};
        o.input = std::string("verbose 10\nlevel fixed/1\nanno games.pgn") + c.side + "\n";
        o.timeout_ms = 60000;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_EQ(r.exit_code, 0);
        for (const char *move : {"White(1): f3\n", "Black(1): e5\n", "White(2): g4\n",
                                 "Black(2): Qh4#\n", "White(1): d4\n"})
            EXPECT_TRUE(r.Has(move)) << move;
        // Each search ends with the hash table statistics.
        EXPECT_EQ(r.Count("Hashtable 1:  entries = "), c.searches) << r.out;
    }
}

} // namespace
