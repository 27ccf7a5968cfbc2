// MT19937-64 generator and the Zobrist key tables. The keys are part of the database file format:
// the seed, the generator and the order of the draws must never change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

struct mt19937_64 {
    uint64_t mt[312];
    size_t mti; // 312 or more: regenerate before the next draw; 0 before the first seeding
};
extern mt19937_64 RandomState;

void InitRandom(uint64_t seed);
void InitGenrand64(uint64_t seed);
uint64_t Random64();
double Random(); // uniform in [0, 1) with 53 bits

extern hash_t HashKeys[2][8][64]; // [colour][piece type][square]
extern hash_t HashKeysEP[64];     // [0] stands for "no en-passant square" in keys kept by moves
extern hash_t HashKeysCastle[16]; // by the whole castling set
extern hash_t STMKey;             // Black to move

// Seeds with 0 and draws all keys in their fixed order.
void HashInit();
