// The search with and without tablebases: the same mate distances, faster mates with the tables,
// and the hits line of the search statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/print.h"
#include "board/domove.h"
#include "board/draw.h"
#include "board/movegen.h"
#include "board/position.h"
#include "endgame/probe.h"
#include "search/hashtable.h"
#include "search/search.h"
#include "search/search_io.h"
#include "test_support.h"

namespace {

const std::string TableDir = "/usr/share/gaviotatb/gtb4";

bool TablesInstalled() {
#if VELK_HAVE_GAVIOTA
    return std::ifstream(TableDir + "/kqk.gtb.cp4").good();
#else
    return false;
#endif
}

void UseTables(bool on) {
    int saved = Verbosity;
    Verbosity = 0;
    InitEGTB(on ? TableDir.c_str() : "");
    FreeHT(); // every search starts from an empty table
    AllocateHT();
    Verbosity = saved;
}

// A depth-limited search of a copy of p, silent; returns the best move, the score in RootScore.
move_t SearchTo(Position *p, int plies, std::string *output = nullptr) {
    int saved_depth = MaxSearchDepth, saved_verbosity = Verbosity;
    MaxSearchDepth = plies + 1;
    SearchMode = Searching;
    Position *clone = ClonePosition(p);
    Verbosity = output ? DebugLevel + 1 : 0; // the statistics are the engine's own figures
    if (output) testing::internal::CaptureStdout();
    move_t best = Iterate(clone).move;
    if (output) *output = testing::internal::GetCapturedStdout();
    Verbosity = saved_verbosity;
    MaxSearchDepth = saved_depth;
    FreePosition(clone);
    return best;
}

class TablebaseSearch : public testing::Test {
  protected:
    void SetUp() override {
        if (!TablesInstalled())
            GTEST_SKIP() << "Gaviota 3-men tables or libgaviotatb not installed";
    }
    void TearDown() override { UseTables(false); }
};

TEST_F(TablebaseSearch, ShortMatesScoreAsTheSearchFindsThem) {
    // Mates in two and three for either side, the winner or the loser to move.
    const char *fens[] = {
        "1Q6/8/2K5/8/k7/8/8/8 w - -",  "8/6Q1/3K4/k7/8/8/8/8 w - -",  "4q3/8/8/8/8/2k5/8/3K4 b - -",
        "8/8/8/3k4/1K6/8/2q5/8 b - -", "8/8/8/6q1/8/2k5/8/1K6 w - -", "8/6Q1/8/8/4K3/8/5k2/8 b - -",
        "7k/8/5K2/8/3Q4/8/8/8 b - -",  "2k5/8/8/1Q1K4/8/8/8/8 b - -",
    };
    for (const char *fen : fens) {
        Position *p = CreatePositionFromEPD(fen);
        ASSERT_NE(p, nullptr) << fen;
        UseTables(false);
        SearchTo(p, 9);
        int searched = RootScore;
        UseTables(true);
        int probed = 0;
        EXPECT_EQ(ProbeEGTB(p, &probed, 0), 1) << fen;
        EXPECT_EQ(probed, searched) << fen;
        EXPECT_TRUE(searched > 100000 || searched < -100000) << fen << " " << searched;
        FreePosition(p);
    }
}

// Plays the position out with the engine on both sides; returns the number of moves of the side to
// move until the game ends (mate expected), at most limit.
int PlayOut(const char *fen, int plies, int limit, std::string *result) {
    Position *p = CreatePositionFromEPD(fen);
    int strong = p->turn, moves = 0;
    const char *end = nullptr;
    while (!(end = GameEnd(p)) && moves < limit) {
        if (p->turn == strong) ++moves;
        move_t m = SearchTo(p, plies);
        if (!m) break;
        DoMove(p, m);
    }
    *result = end ? end : "";
    FreePosition(p);
    return moves;
}

// With the tables both sides play perfectly, so the rook mates within the longest distance of
// king and rook against king (16 moves); the search alone mates too. The two counts are not
// compared: without tables the defender also plays worse.
TEST_F(TablebaseSearch, TablesMateWithinTheLongestDistance) {
    ScopedWeights weights;
    const char *fen = "8/8/8/3k4/8/8/8/R3K3 w - -";
    std::string without_result, with_result;
    UseTables(false);
    int without = PlayOut(fen, 4, 60, &without_result);
    UseTables(true);
    int with = PlayOut(fen, 4, 60, &with_result);
    EXPECT_EQ(with_result, "1-0 {White mates}");
    EXPECT_LE(with, 16);
    EXPECT_EQ(without_result, "1-0 {White mates}") << without;
    printf("moves to mate: %d with tables, %d (%s) without\n", with, without,
           without_result.c_str());
}

TEST_F(TablebaseSearch, StatisticsShowTheHits) {
    Position *p = CreatePositionFromEPD("8/8/8/3k4/8/8/8/R3K3 w - -");
    std::string out;
    UseTables(true);
    SearchTo(p, 4, &out);
    EXPECT_NE(out.find("EGTB Hits/Probes = "), std::string::npos) << out;
    EXPECT_GT(EGTBProbeSucc, 0);
    UseTables(false);
    SearchTo(p, 4, &out);
    EXPECT_EQ(out.find("EGTB Hits/Probes"), std::string::npos) << out;
    FreePosition(p);
}

} // namespace
