// The colour-relative views behind the terms written once for both colours: whatever Black reads
// must be exactly the mirror of what White reads, or the two halves of a term drift apart.
#include "eval/side.h"

#include <gtest/gtest.h>

#include <random>

namespace {

BitBoard Mirror(BitBoard x) {
    return __builtin_bswap64(x);
}

struct SetView {
    const char *name;
    BitBoard (*white)(int);
    BitBoard (*black)(int);
};

const SetView SetViews[] = {
    {"ForwardRay", ForwardRay<White>, ForwardRay<Black>},
    {"PassedMask", PassedMask<White>, PassedMask<Black>},
    {"OutpostMask", OutpostMask<White>, OutpostMask<Black>},
    {"PawnBackwardMask", PawnBackwardMask<White>, PawnBackwardMask<Black>},
    {"KingSquare", KingSquare<White>, KingSquare<Black>},
};

TEST(SideView, BlackSetsMirrorWhiteSets) {
    for (const SetView &view : SetViews)
        for (int sq = 0; sq < 64; sq++)
            EXPECT_EQ(view.black(sq ^ 56), Mirror(view.white(sq))) << view.name << " " << sq;
    for (int rank = 0; rank < 8; rank++)
        EXPECT_EQ(RelativeRankMask<Black>(rank), Mirror(RelativeRankMask<White>(rank))) << rank;
}

TEST(SideView, SquaresRanksAndStepsMirror) {
    for (int sq = 0; sq < 64; sq++) {
        EXPECT_EQ(RelativeSquare<Black>(sq ^ 56), RelativeSquare<White>(sq));
        EXPECT_EQ(RelativeRank<Black>(sq ^ 56), RelativeRank<White>(sq));
        if (RelativeRank<White>(sq) < 7) {
            EXPECT_EQ(StepAhead<Black>(sq ^ 56), StepAhead<White>(sq) ^ 56);
            EXPECT_EQ(PushAhead<Black>(Mirror(SetMask(sq))), Mirror(PushAhead<White>(SetMask(sq))));
        }
        if (RelativeRank<White>(sq) > 0) {
            EXPECT_EQ(StepBack<Black>(sq ^ 56), StepBack<White>(sq) ^ 56);
        }
    }
    EXPECT_EQ(PushAhead<White>(RankMask[7]), 0u) << "squares leave the board";
    EXPECT_EQ(PushAhead<Black>(RankMask[0]), 0u) << "squares leave the board";
}

// Random pawn sets: attacks mirror, and the most advanced and rearmost squares lie on mirrored
// ranks (their files may differ when a rank holds several squares; only the rank is read).
TEST(SideView, PawnSetsMirror) {
    std::mt19937_64 rng(16);
    for (int i = 0; i < 2000; i++) {
        const BitBoard x = rng() & rng() & ~(RankMask[0] | RankMask[7]);
        EXPECT_EQ(PawnAttacks<Black>(Mirror(x)), Mirror(PawnAttacks<White>(x))) << x;
        if (!x) continue;
        EXPECT_EQ(RelativeRank<Black>(FrontMost<Black>(Mirror(x))),
                  RelativeRank<White>(FrontMost<White>(x)))
            << x;
        EXPECT_EQ(RelativeRank<Black>(RearMost<Black>(Mirror(x))),
                  RelativeRank<White>(RearMost<White>(x)))
            << x;
        EXPECT_GE(RelativeRank<White>(FrontMost<White>(x)),
                  RelativeRank<White>(RearMost<White>(x)));
    }
    // Captures toward the edge files do not wrap to the other side of the board.
    EXPECT_EQ(PawnAttacks<White>(SetMask(e4)), SetMask(d5) | SetMask(f5));
    EXPECT_EQ(PawnAttacks<Black>(SetMask(a5)), SetMask(b4));
    EXPECT_EQ(PawnAttacks<White>(SetMask(h2)), SetMask(g3));
}

} // namespace
