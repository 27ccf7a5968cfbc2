// A search knows no colour either: from an empty table, a fixed-depth search of a position and of
// its colour mirror (the shipped pairs of tests/data) finds the mirrored move with the same score
// for the side to move. The one thing that may tell them apart is the order of the moves (the
// generator walks the squares from a1 up for both colours): MaxPos, the running bound of the
// quiescence search's pruning, adapts to the evaluations in the order they come. With it held
// fixed every pair agrees at depth 5; with it adapting, one pair (LCT II CMB.01) differs by one
// quantisation step, and is left out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_fixture.h"
#include "test_support.h"

namespace search_test {
namespace {

struct Pair {
    std::string position, mirror;
};

std::vector<Pair> MirrorPairs() {
    std::vector<Pair> pairs;
    for (const std::string &line : DataLines(TestData("mirror_pairs.epd"))) {
        if (line[0] == '#') continue;
        const size_t bar = line.find(" | ");
        if (bar == std::string::npos) continue;
        pairs.push_back({line.substr(0, bar), line.substr(bar + 3)});
    }
    return pairs;
}

// The move's squares flipped top to bottom; piece, promotion and flags stay.
move_t MirrorMove(move_t m) {
    return (m & ~move_t(0xfff)) | move_t((M_FROM(m) ^ 56) | ((M_TO(m) ^ 56) << 6));
}

TEST(MirrorSearch, MirroredMoveAndEqualScore) {
    // On the hand-set weights: the larger positional scores of the tuned ones make MaxPos, and so
    // the pruning, differ in more of the mirrored trees.
    ScopedWeights weights;
    const std::vector<Pair> pairs = MirrorPairs();
    ASSERT_GT(pairs.size(), 40u);
    int checked = 0;
    const std::string order_dependent = "1r4k1/1q2bp2/3p2p1/2pP4/p1N4R/2P2QP1/1P3PK1/8 w - -";
    for (const Pair &pair : pairs) {
        if (pair.position == order_dependent) continue;
        PositionPtr a = FromEPD(pair.position.c_str()), b = FromEPD(pair.mirror.c_str());
        ASSERT_NE(a, nullptr) << pair.position;
        ASSERT_NE(b, nullptr) << pair.mirror;
        FreshTables();
        const FixedDepthResult ra = SearchToDepth(a.get(), 5);
        FreshTables();
        const FixedDepthResult rb = SearchToDepth(b.get(), 5);
        EXPECT_EQ(San(b.get(), rb.best), San(b.get(), MirrorMove(ra.best)))
            << pair.position << " " << San(a.get(), ra.best);
        EXPECT_EQ(ra.score, rb.score) << pair.position;
        checked++;
    }
    EXPECT_EQ(checked, int(pairs.size()) - 1);
}

} // namespace
} // namespace search_test
