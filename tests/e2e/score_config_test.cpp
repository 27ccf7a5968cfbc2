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
    plain.input = "level fixed/1\n" + kChoice + "go\n";
    e2e::Result before = e2e::RunVelk(plain);
    EXPECT_TRUE(before.Has("White(1): exd5")) << before.out;

    e2e::Options conf;
    conf.files = {{"cheap.yaml", "# a rook worth a pawn\nrook:\n  value: 1000\n"}};
    conf.input = "level fixed/1\nconf cheap.yaml\n" + kChoice + "go\n";
    e2e::Result after = e2e::RunVelk(conf);
    EXPECT_TRUE(after.Has("Rook value: 1000\n"));
    EXPECT_FALSE(after.Has("White(1): exd5")) << after.out;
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
    EXPECT_NE(r.err.find("Cannot open file: "), std::string::npos) << r.err;
    EXPECT_EQ(r.Count("Rook value"), 1);
}

TEST(ReaderSelfTest, TestOptionRunsItAndExitsZero) {
    e2e::Result r = e2e::RunVelk("", {"-ht", "64k", "--test"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.Has(" 0 failed\n")) << r.out;
    EXPECT_FALSE(r.Has("Hashtable sizes")); // ends before the tables are allocated
}

} // namespace
