// The evaluation's caches: pawn structure scores with their facts, and whole scores, keyed by
// Zobrist keys. Each cache allocates its own table; how large is decided by the hash memory split
// (search/hashtable.h). A score depends on the position and on the root set-up of the search
// (root pawn tables and phase, the weights): entries are kept for as long as that set-up stays,
// from one search to the next, and a search from another set-up finds none of them.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/pawns.h"

struct PTEntry {
    uint32_t signature;
    int32_t score;
    PawnFacts pawn_facts;
};

struct STEntry {
    uint32_t signature;
    int32_t score;
};

static_assert(sizeof(PTEntry) == 32, "the size split assumes 32-byte pawn entries");
static_assert(sizeof(STEntry) == 8, "the size split assumes 8-byte score entries");

extern unsigned int PT_Size, ST_Size;
extern unsigned int PT_Mask, ST_Mask;

// Each thread has its own caches (and counters): the main thread's are sized and allocated here,
// a search thread's by AllocateThreadCaches, at the sizes of the main thread's.
extern thread_local constinit PTEntry *PawnTable;
extern thread_local constinit STEntry *ScoreTable;

// Probe and hit counters of the current search (reset by the search at its start).
extern thread_local constinit unsigned int PTry, PHit, STry, SHit;

// The index and signature halves of a key, shared with the transposition table.
inline unsigned int CacheIndex(hash_t key, unsigned int mask) {
    return unsigned(key >> 32) & mask;
}
inline uint32_t CacheSignature(hash_t key) {
    return uint32_t(key);
}

// Each replaces its table by an empty one of 2^bits entries; false (and no table) when the memory
// is not there.
bool AllocatePawnTable(int bits);
bool AllocateScoreTable(int bits);
void FreeEvalCaches();
// Empty caches of the calling thread at the sizes in force; false (and none) when the memory is
// not there. FreeThreadCaches hands them back.
bool AllocateThreadCaches();
void FreeThreadCaches();

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf);
void StorePT(hash_t key, int score, const PawnFacts *pf);

LookupResult ProbeST(hash_t key, int *score);
void StoreST(hash_t key, int score);

// The root set-up the entries are stored and found under, as a fingerprint: entries stored under
// another one are not found (nor written over until their slot is used), and become visible
// again when a later search comes back to that set-up.
void SetEvalCacheRoot(uint64_t fingerprint);
// Empties both caches, for whatever changed the evaluation without changing the fingerprint.
void ClearEvalCaches();
