// The evaluation's caches: pawn structure scores with their facts, and whole scores, keyed by
// Zobrist keys. Their sizes are set by the hash memory split of the transposition table.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/pawns.h"

// An empty pawn or score entry holds this score (the score table keeps raw, unquantised scores).
constexpr int32_t EmptyCacheScore = 0xffff;

struct PTEntry {
    uint32_t pt_Signature;
    int32_t pt_Score;
    PawnFacts pt_PawnFacts;
};

struct STEntry {
    uint32_t st_Signature;
    int32_t st_Score;
};

static_assert(sizeof(PTEntry) == 32, "the size split assumes 32-byte pawn entries");
static_assert(sizeof(STEntry) == 8, "the size split assumes 8-byte score entries");

extern int PT_Bits, ST_Bits;
extern unsigned int PT_Size, ST_Size;
extern unsigned int PT_Mask, ST_Mask;

extern PTEntry *PawnTable;
extern STEntry *ScoreTable;

// Probe and hit counters of the current search (reset by the search at its start).
extern unsigned int PTry, PHit, STry, SHit;

// The index and signature halves of a key, shared with the transposition table.
inline unsigned int CacheIndex(hash_t key, unsigned int mask) {
    return unsigned(key >> 32) & mask;
}
inline uint32_t CacheSignature(hash_t key) {
    return uint32_t(key);
}

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf);
void StorePT(hash_t key, int score, const PawnFacts *pf);

LookupResult ProbeST(hash_t key, int *score);
void StoreST(hash_t key, int score);

void ClearPawnHashTable();
