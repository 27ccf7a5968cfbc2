// A search knows no colour either: from an empty table, a fixed-depth search of a position and of
// its colour mirror (the shipped pairs of tests/data) finds the mirrored move with the same score
// for the side to move. The generators list each colour's moves in its own reading order, so the
// reductions and prunings that depend on the move order see mirrored trees.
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
    return (m & ~move_t(0xfff)) | move_t((MoveFrom(m) ^ 56) | ((MoveTo(m) ^ 56) << 6));
}

TEST(MirrorSearch, MirroredMoveAndEqualScore) {
    const std::vector<Pair> pairs = MirrorPairs();
    ASSERT_GT(pairs.size(), 40u);
    int checked = 0;
    for (const Pair &pair : pairs) {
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
    EXPECT_EQ(checked, int(pairs.size()));
}

} // namespace
} // namespace search_test
