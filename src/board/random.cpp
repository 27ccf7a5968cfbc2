/*
 * Runs a 64-bit Mersenne Twister and fills the position hash keys from it. Seeding leaves the
 * state spent, so the first draw regenerates the whole block, and later draws temper one word
 * each. HashInit must run before any position is hashed.
 */
#include "board/random.h"

mt19937_64 RandomState;

hash_t HashKeys[2][8][64];
hash_t HashKeysEP[64];
hash_t HashKeysCastle[16];
hash_t STMKey;

namespace {
constexpr size_t NN = 312;
constexpr size_t MM = 156;
constexpr uint64_t MatrixA = 0xB5026F5AA96619E9ULL;
constexpr uint64_t UpperMask = 0xFFFFFFFF80000000ULL;
constexpr uint64_t LowerMask = 0x7FFFFFFFULL;

void Regenerate(mt19937_64 &s) {
    static constexpr uint64_t mag01[2] = {0, MatrixA};
    size_t i = 0;
    uint64_t x;
    for (; i < NN - MM; i++) {
        x = (s.mt[i] & UpperMask) | (s.mt[i + 1] & LowerMask);
        s.mt[i] = s.mt[i + MM] ^ (x >> 1) ^ mag01[x & 1];
    }
    // From i = 156 the partner index wraps to i - 156, so these steps read words already renewed
    // above; the order of the loops matters.
    for (; i < NN - 1; i++) {
        x = (s.mt[i] & UpperMask) | (s.mt[i + 1] & LowerMask);
        s.mt[i] = s.mt[i + MM - NN] ^ (x >> 1) ^ mag01[x & 1];
    }
    x = (s.mt[NN - 1] & UpperMask) | (s.mt[0] & LowerMask);
    s.mt[NN - 1] = s.mt[MM - 1] ^ (x >> 1) ^ mag01[x & 1];
    s.mti = 0;
}
} // namespace

void InitGenrand64(uint64_t seed) {
    RandomState.mt[0] = seed;
    for (size_t i = 1; i < NN; i++) {
        uint64_t prev = RandomState.mt[i - 1];
        RandomState.mt[i] = 6364136223846793005ULL * (prev ^ (prev >> 62)) + i;
    }
    // Marks the block as used up, so the next Random64 calls Regenerate before reading.
    RandomState.mti = NN;
}

void InitRandom(uint64_t seed) {
    InitGenrand64(seed);
}

uint64_t Random64() {
    if (RandomState.mti >= NN) Regenerate(RandomState);
    uint64_t x = RandomState.mt[RandomState.mti++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    x ^= x >> 43;
    return x;
}

double Random() {
    // The top 53 bits fit a double exactly; scaled by 2^-53 they give 0 up to, but not including,
    // 1.
    return double(Random64() >> 11) * (1.0 / 9007199254740992.0);
}

void HashInit() {
    // The fixed seed gives the same keys on each run; changing an array's size or the fill order
    // changes the keys drawn after it.
    InitRandom(0);
    for (auto &colour : HashKeys)
        for (auto &type : colour)
            for (hash_t &key : type)
                key = Random64();
    for (hash_t &key : HashKeysEP)
        key = Random64();
    for (hash_t &key : HashKeysCastle)
        key = Random64();
    STMKey = Random64();
}
