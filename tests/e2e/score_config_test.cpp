// The scoring configuration and the document reader's self-test through the built program.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// exd5 wins a rook, exf5 a bishop; with a cheap rook the search must change its mind. Nothing
// else on the board wins more, so the choice holds at every depth a slow machine reaches.
const std::string kChoice = "epd 4k3/p7/8/3r1b2/4P3/8/PP6/4K3 w - - 0 1\n";

TEST(ScoringConfig, ConfiguredRookValueChangesTheSearch) {
    e2e::Options plain;
    plain.input = "level fixed/1\n" + kChoice + "go\nquit\n";
    e2e::Result before = e2e::RunVelk(plain);
    EXPECT_TRUE(before.Has("White(1): exd5")) << before.out;

    e2e::Options conf;
    conf.files = {{"cheap.yaml", "# a rook worth a pawn\nrook:\n  value: 1000\n"}};
    conf.input = "level fixed/1\nconf cheap.yaml\n" + kChoice + "go\nquit\n";
    e2e::Result after = e2e::RunVelk(conf);
    EXPECT_TRUE(after.Has("Rook value: 1000\n"));
    EXPECT_FALSE(after.Has("White(1): exd5")) << after.out;
}

// The material sums of the position in play follow new values at once: the display after
// "conf" equals that of the same position set up after it.
TEST(ScoringConfig, NewValuesReachThePositionInPlay) {
    e2e::Options o;
    o.files = {{"cheap.yaml", "rook:\n  value: 1000\n"}};
    o.input = "force\n" + kChoice + "exf5\nconf cheap.yaml\nd\nundo\nd\n";
    e2e::Result late = e2e::RunVelk(o);
    o.input = "force\nconf cheap.yaml\n" + kChoice + "exf5\nd\nundo\nd\n";
    e2e::Result early = e2e::RunVelk(o);
    for (const char *side : {"Black (", "White ("}) {
        size_t a = late.out.find(side), b = early.out.find(side);
        ASSERT_NE(a, std::string::npos) << late.out;
        ASSERT_NE(b, std::string::npos) << early.out;
        EXPECT_EQ(late.out.substr(a, 22), early.out.substr(b, 22));
        a = late.out.find(side, a + 1), b = early.out.find(side, b + 1);
        ASSERT_NE(a, std::string::npos) << late.out;
        ASSERT_NE(b, std::string::npos) << early.out;
        EXPECT_EQ(late.out.substr(a, 22), early.out.substr(b, 22));
    }
    EXPECT_TRUE(early.Has("Black ( 2000,  1000)")) << early.out;
}

TEST(ScoringConfig, PartExampleAndErrors) {
    e2e::Options o;
    o.files = {{"rook.yaml", "rook:\n  value: 6000\n"}, {"bad.yaml", "rook: \"6000\"\n"}};
    o.input = "conf rook.yaml\nconf\nconf bad.yaml\nconf missing.yaml\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Rook value: 6000\n"));
    EXPECT_TRUE(r.Has("Usage: conf <filename>\n"));
    EXPECT_TRUE(r.Has("Unexpected token 1!\n"));
    EXPECT_TRUE(r.Has("Can't open missing.yaml: No such file or directory\n")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.Count("Rook value"), 1);
}

TEST(ReaderSelfTest, TestOptionRunsItAndExitsZero) {
    e2e::Result r = e2e::RunVelk("", {"-ht", "64k", "--test"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.Has(" 0 failed\n")) << r.out;
    EXPECT_FALSE(r.Has("Hashtable sizes")); // ends before the tables are allocated
}

} // namespace
