/*
 * Checks the 64-bit Mersenne Twister generator against known values and the standard library, and
 * then the hash keys and the uniform draw made from it.
 */
#include "board/random.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Inverse of the MT19937-64 output tempering, to plant a chosen output in the state.
uint64_t Untemper(uint64_t y) {
    // The steps undo the tempering last to first. A shift by 43 is more than half the word, so one
    // xor reverses it; the shorter shifts need rounds, each recovering another 37, 17 or 29 bits.
    y ^= y >> 43;
    uint64_t w = y;
    for (int i = 0; i < 2; i++)
        w = y ^ ((w << 37) & 0xFFF7EEE000000000ULL);
    y = w;
    uint64_t x = y;
    for (int i = 0; i < 4; i++)
        x = y ^ ((x << 17) & 0x71D67FFFEDA60000ULL);
    uint64_t z = x;
    for (int i = 0; i < 3; i++)
        z = x ^ ((z >> 29) & 0x5555555555555555ULL);
    return z;
}

TEST(Random, SeedZeroGivesTheKnownDraws) {
    InitRandom(0);
    EXPECT_EQ(Random64(), 0x28e837c5cb41dc3eULL);
    for (int i = 2; i < 1105; i++)
        Random64();
    EXPECT_EQ(Random64(), 0x9cd8af5c1cef5669ULL);
}

TEST(Random, MatchesTheReferenceGenerator) {
    for (uint64_t seed : {0ULL, 1ULL, 5489ULL, 0xdeadbeefcafeULL}) {
        std::mt19937_64 reference(seed);
        InitGenrand64(seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(Random64(), reference()) << "seed " << seed << " draw " << i;
    }
}

// HashKeys starts at draw 1, HashKeysEP at 1025, HashKeysCastle at 1089, and STMKey is draw 1105,
// so an extra draw in between would change the keys after it.
TEST(Random, KeysFollowTheDrawOrder) {
    HashInit();
    EXPECT_EQ(HashKeys[White][Neutral][a1], 0x28e837c5cb41dc3eULL);
    EXPECT_EQ(STMKey, 0x9cd8af5c1cef5669ULL);
    InitRandom(0);
    for (int i = 0; i < 1024; i++)
        Random64();
    EXPECT_EQ(HashKeysEP[0], Random64());
    for (int i = 1; i < 64; i++)
        Random64();
    EXPECT_EQ(HashKeysCastle[0], Random64());
}

TEST(Random, UniformDrawStaysBelowOne) {
    InitRandom(42);
    Random64(); // regenerates the vector; the next draw comes from mt[mti]
    // An all-ones output gives the largest result, 1 - 2^-53, which must not round up to 1.
    RandomState.mt[RandomState.mti] = Untemper(~0ULL);
    double top = Random();
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(top, 1.0 - 1.0 / 9007199254740992.0);
    for (int i = 0; i < 10000; i++) {
        double r = Random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

} // namespace
