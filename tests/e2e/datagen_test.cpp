// Training-data generation through the built program: the lines it appends, restarts after a kill,
// and the settings it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "driver/datagen.h"
#include "e2e_support.h"

namespace {

struct DataLine {
    std::string fen;
    int score = 0;
    std::string result;
};

// "FEN;score;result", or a failure naming the line.
bool ParseLine(const std::string &line, DataLine *out) {
    const size_t a = line.find(';'), b = line.rfind(';');
    if (a == std::string::npos || a == b) return false;
    out->fen = line.substr(0, a);
    const std::string score = line.substr(a + 1, b - a - 1);
    out->result = line.substr(b + 1);
    char *end = nullptr;
    out->score = int(strtol(score.c_str(), &end, 10));
    return !score.empty() && *end == '\0';
}

// The board's reader starts the half-move clock at 0: the fields before and after it must match.
std::string WithoutClock(const std::string &fen) {
    const size_t last = fen.rfind(' '), clock = fen.rfind(' ', last - 1);
    return fen.substr(0, clock) + fen.substr(last);
}

// Each line is a legal position written back exactly as the board reads it, the side to move not
// in check, a score that is no mate, and one result for the game seen from both sides.
void CheckGameLines(const std::vector<std::string> &lines) {
    ASSERT_FALSE(lines.empty());
    std::string white_result;
    for (const std::string &line : lines) {
        DataLine d;
        ASSERT_TRUE(ParseLine(line, &d)) << line;
        Position *p = CreatePositionFromEPD(d.fen.c_str());
        ASSERT_NE(p, nullptr) << line;
        EXPECT_EQ(WithoutClock(PositionFEN(p)), WithoutClock(d.fen));
        EXPECT_FALSE(InCheck(p, p->turn)) << line;
        EXPECT_LT(std::abs(d.score), 10000) << line;
        ASSERT_TRUE(d.result == "1" || d.result == "0" || d.result == "0.5") << line;
        std::string white = d.result;
        if (p->turn == Black && d.result != "0.5") white = d.result == "1" ? "0" : "1";
        if (white_result.empty()) white_result = white;
        EXPECT_EQ(white, white_result) << "the result flips with the side to move: " << line;
        FreePosition(p);
    }
}

TEST(Datagen, OneGameGivesLegalQuietPositionsWithTheGameResult) {
    for (const char *seed : {"seed=3", "seed=11"}) {
        e2e::Options o;
        o.args = {"--datagen", "out.txt", "games=1", "depth=2", seed};
        e2e::Result r = e2e::RunVelk(o);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_TRUE(r.Has("Datagen: 1 games, ")) << r.out;
        const std::vector<std::string> lines = e2e::Lines(r.File("out.txt"));
        CheckGameLines(lines);
        // Eight or nine random plies come first: no kept position before move 5.
        for (const std::string &line : lines) {
            const std::string fen = line.substr(0, line.find(';'));
            EXPECT_GE(std::stoi(fen.substr(fen.rfind(' ') + 1)), 5) << line;
        }
    }
}

TEST(Datagen, ARunAppendsAfterTheLastCompleteLineOfAnEarlierOne) {
    const std::string kept = "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 40;12;0.5\n";
    e2e::Options o;
    // A write cut short by a kill; bare kings end a game before their position could be kept.
    o.files = {{"out.txt", kept + "5k2/8/8/8/8/8/8/2K5 w"}};
    o.args = {"--datagen", "out.txt", "games=2", "depth=1", "seed=5", "random=6"};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string text = r.File("out.txt");
    EXPECT_EQ(text.rfind(kept, 0), 0u);
    EXPECT_EQ(text.find("5k2/8/8/8/8/8/8/2K5"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines = e2e::Lines(text);
    ASSERT_GT(lines.size(), 1u);
    for (const std::string &line : lines) {
        DataLine d;
        EXPECT_TRUE(ParseLine(line, &d)) << line;
    }
    // The same seed plays the same games: a repeated run adds the same lines again.
    e2e::Options again = o;
    again.files = {};
    again.dir = r.dir;
    e2e::Result r2 = e2e::RunVelk(again);
    ASSERT_EQ(r2.exit_code, 0) << r2.out;
    const std::string twice = r2.File("out.txt");
    EXPECT_EQ(twice, text + text.substr(kept.size()));
}

TEST(Datagen, NodeBudgetPlaysGamesToo) {
    e2e::Options o;
    o.args = {"--datagen", "out.txt", "games=1", "nodes=300", "seed=2"};
    e2e::Result r = e2e::RunVelk(o);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.Has("300 nodes a move")) << r.out;
    CheckGameLines(e2e::Lines(r.File("out.txt")));
}

TEST(Datagen, BadSettingsAreRefusedWithOneMessage) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--datagen"}, "usage: velk --datagen FILE"},
        {{"--datagen", "games=3"}, "usage: velk --datagen FILE"},
        {{"--datagen", "f.txt", "depth=0"}, "Datagen setting not understood: depth=0"},
        {{"--datagen", "f.txt", "games=ten"}, "Datagen setting not understood: games=ten"},
        {{"--datagen", "f.txt", "seed=-4"}, "Datagen setting not understood: seed=-4"},
        {{"--datagen", "f.txt", "plies=4"}, "Unknown datagen setting plies=4"},
        {{"--datagen", "f.txt", "depth=3", "nodes=100"}, "depth= or nodes=, not both"},
        {{"--datagen", "missing/dir/f.txt", "games=1", "depth=1"}, "Cannot open missing/dir/f.txt"},
        {{"--datagen", ".", "games=1", "depth=1"}, "Cannot open .: Is a directory"},
    };
    for (const Case &c : cases) {
        e2e::Options o;
        o.args = c.args;
        e2e::Result r = e2e::RunVelk(o);
        EXPECT_NE(r.exit_code, 0) << c.message;
        EXPECT_FALSE(r.timed_out) << c.message;
        EXPECT_EQ(r.Count(c.message), 1) << r.out;
        EXPECT_FALSE(r.HasFile("f.txt")) << c.message;
    }
}

} // namespace
