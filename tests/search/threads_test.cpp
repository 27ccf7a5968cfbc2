#include "search/threads.h"

#include <gtest/gtest.h>

#include "base/scores.h"
#include "search/clock.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

TEST(Threads, CountKeptWithinTheCores) {
    const int most = MaxSearchThreads();
    const int saved = SearchThreads;
    const struct {
        int asked, kept;
    } cases[] = {{1, 1}, {0, 1}, {-3, 1}, {most, most}, {most + 1, most}, {1 << 20, most}};
    for (const auto &c : cases) {
        EXPECT_EQ(SetSearchThreads(c.asked), c.kept) << c.asked;
        EXPECT_EQ(SearchThreads, c.kept) << c.asked;
    }
    SetSearchThreads(saved);
}

// Searches for a move on four threads (whatever the machine has: the helpers then share cores),
// as the driver starts them, to a depth or a node count.
class ThreadedSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTimeControl(false); // 60 moves in 5 minutes
        SearchMode = Searching;
        FreshTables();
        SearchThreads = 4;
    }
    void TearDown() override {
        SearchThreads = 1;
        SearchDepthLimit = 0;
        SearchNodeLimit = 0;
        ResetTimeControl(false);
    }
    Quiet quiet;
};

// The main thread's answer stands beside helpers that share its table (the ThreadSanitizer build
// runs these): the mates and the won queen are found, every search gives a legal move, and the
// helpers are gone when the search returns.
TEST_F(ThreadedSearch, FindsTheMovesOneThreadFinds) {
    const struct {
        const char *epd;
        const char *best; // "" any legal move
        bool mates;
    } cases[] = {
        {"k7/8/2K5/8/8/8/8/7R w - -", "", true},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "", true},
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - -", "Rxd5", false},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "", false},
        {"8/8/8/4k3/8/8/4P3/4K3 w - -", "", false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "", false},
    };
    SearchDepthLimit = 9;
    for (const auto &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        const SearchResult r = Iterate(p.get());
        const move_t m = r.move;
        ASSERT_TRUE(LegalMove(p.get(), m)) << c.epd;
        if (c.best[0]) {
            EXPECT_EQ(San(p.get(), m), c.best) << c.epd;
        }
        EXPECT_EQ(r.score > MateBound, c.mates) << c.epd << " " << r.score;
        EXPECT_EQ(HelpersRunning(), 0) << c.epd;
        EXPECT_EQ(r.nodes, TotalNodes) << c.epd << ": the result counts every thread";
    }
}

// A node limit counts the nodes of every thread: the search stops near it, not when the main
// thread alone has searched that many (four times as many in all).
TEST_F(ThreadedSearch, NodeLimitCountsEveryThread) {
    PositionPtr p = FromEPD("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    constexpr uint32_t Limit = 400000;
    SearchNodeLimit = Limit;
    SetFixedMoveTime(600); // the node count alone stops the search, however slow the build
    const SearchResult r = Iterate(p.get());
    EXPECT_TRUE(LegalMove(p.get(), r.move));
    EXPECT_GE(r.nodes, Limit);
    EXPECT_LT(r.nodes, Limit + Limit / 2);
}

} // namespace
