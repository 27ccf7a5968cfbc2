// The transposition table, and the split of the hash memory among it and the evaluation caches.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/cache.h"

// ht_Flags layout: bits 0-5 hold the search generation.
constexpr uint16_t HTGenerationMask = 0x003f;
constexpr uint16_t HTThreatFlag = 0x1000;
constexpr uint16_t HTExactFlag = 0x2000;
constexpr uint16_t HTLowerFlag = 0x4000;
constexpr uint16_t HTUpperFlag = 0x8000;

struct HTEntry {
    uint32_t ht_Signature;
    move_t ht_Move;
    int32_t ht_Score;
    uint16_t ht_Flags;
    int16_t ht_Depth;
};

static_assert(sizeof(HTEntry) == 16, "the size split assumes 16-byte transposition entries");

extern int HT_Bits;
extern unsigned int HT_Size;
extern unsigned int HT_Mask;

extern HTEntry *TranspositionTable;

extern int HTGeneration;
extern unsigned int HTStoreTried, HTStoreFailed;

// Probe and hit counters of the current search (reset by the search at its start).
extern unsigned int HTry, HHit;

void GuessHTSizes(const char *size);
// Memory of the transposition table and the two caches at the current bits (by default 32 MB,
// 16 MB and 16 MB, the split of "64m").
int64_t HashTableBytes();
void AllocateHT();
void FreeHT();

// Starts loading the entries a probe of the position key will read (the transposition pair and
// the score entry; the pawn entry for the pawn key), so that a probe soon after finds them.
inline void PrefetchEntries(hash_t key, hash_t pawnKey) {
    __builtin_prefetch(&TranspositionTable[unsigned(key >> 32) & HT_Mask]);
    __builtin_prefetch(&ScoreTable[unsigned(key >> 32) & ST_Mask]);
    __builtin_prefetch(&PawnTable[unsigned(pawnKey >> 32) & PT_Mask]);
}

LookupResult ProbeHT(hash_t key, int *score, int depth, move_t *bestm, bool *threat, int ply);
void StoreHT(hash_t key, int best, int alpha, int beta, int bestm, int depth, int threat, int ply);

void AgeHashTable();
// Empties the transposition table, as after allocation.
void ClearTranspositionTable();
// Empties the transposition table and the evaluation caches, as after allocation: for scores
// made under other piece values.
void ClearHashTables();
void ShowHashStatistics();
