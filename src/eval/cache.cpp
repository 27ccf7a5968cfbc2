/*
 * Keeps two direct-mapped caches in which the upper half of a key picks the slot and the lower
 * half, mixed with a salt, verifies the entry. Sizes and masks are shared by all threads, while
 * tables, counters and salt belong to each thread. The main thread's allocation therefore comes
 * first, and a search thread then builds its own tables at those sizes. Probes and stores do not
 * check for a missing table, so allocation must have succeeded before either is called.
 */
#include "eval/cache.h"

#include <cstddef>

#include "base/table_memory.h"

unsigned int PT_Size, ST_Size;
unsigned int PT_Mask, ST_Mask;

thread_local constinit PTEntry *PawnTable = nullptr;
thread_local constinit STEntry *ScoreTable = nullptr;

thread_local constinit unsigned int PTry = 0, PHit = 0, STry = 0, SHit = 0;

namespace {

// Entries are stored with the key's signature mixed with the salt of the root set-up: a search
// from another set-up finds no entry of this one, without a pass over the tables. An entry of
// another salt then matches no more often than an entry of another key does.
thread_local constinit uint32_t Salt = 0x9e3779b9u;

inline uint32_t SaltedSignature(hash_t key) {
    return CacheSignature(key) ^ Salt;
}

template <typename Entry>
bool Allocate(Entry **table, unsigned int *size, unsigned int *mask, int bits) {
    // The old table goes first, so its entries are lost even when the new allocation fails. The
    // size must be a power of two for the mask to work: bits = 10 gives 1024 entries and mask
    // 1023.
    FreeTableMemory(*table, size_t(*size) * sizeof(Entry));
    *table = static_cast<Entry *>(AllocateTableMemory(sizeof(Entry) << bits));
    *size = *table ? 1u << bits : 0;
    *mask = *size ? *size - 1 : 0;
    return *table != nullptr;
}

template <typename Entry> void Release(Entry **table, unsigned int *size, unsigned int *mask) {
    FreeTableMemory(*table, size_t(*size) * sizeof(Entry));
    *table = nullptr;
    *size = *mask = 0;
}

} // namespace

bool AllocatePawnTable(int bits) {
    return Allocate(&PawnTable, &PT_Size, &PT_Mask, bits);
}

bool AllocateScoreTable(int bits) {
    return Allocate(&ScoreTable, &ST_Size, &ST_Mask, bits);
}

bool AllocateThreadCaches() {
    FreeThreadCaches();
    PawnTable = static_cast<PTEntry *>(AllocateTableMemory(size_t(PT_Size) * sizeof(PTEntry)));
    ScoreTable = static_cast<STEntry *>(AllocateTableMemory(size_t(ST_Size) * sizeof(STEntry)));
    if (PawnTable && ScoreTable) return true;
    FreeThreadCaches();
    return false;
}

// Leaves the shared sizes alone, since other threads still use them. The sizes must not have
// changed since allocation, because they tell FreeTableMemory how much to release.
void FreeThreadCaches() {
    FreeTableMemory(PawnTable, size_t(PT_Size) * sizeof(PTEntry));
    PawnTable = nullptr;
    FreeTableMemory(ScoreTable, size_t(ST_Size) * sizeof(STEntry));
    ScoreTable = nullptr;
}

void FreeEvalCaches() {
    Release(&PawnTable, &PT_Size, &PT_Mask);
    Release(&ScoreTable, &ST_Size, &ST_Mask);
}

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf) {
    const PTEntry &e = PawnTable[CacheIndex(key, PT_Mask)];
    // On a miss the outputs stay untouched.
    if (e.signature != SaltedSignature(key)) return Useless;
    *score = e.score;
    *pf = e.pawn_facts;
    return Useful;
}

void StorePT(hash_t key, int score, const PawnFacts *pf) {
    // The slot's previous entry is overwritten unconditionally.
    PTEntry &e = PawnTable[CacheIndex(key, PT_Mask)];
    e.signature = SaltedSignature(key);
    e.score = score;
    e.pawn_facts = *pf;
}

LookupResult ProbeST(hash_t key, int *score) {
    const STEntry &e = ScoreTable[CacheIndex(key, ST_Mask)];
    if (e.signature != SaltedSignature(key)) return Useless;
    *score = e.score;
    return Useful;
}

void StoreST(hash_t key, int score) {
    STEntry &e = ScoreTable[CacheIndex(key, ST_Mask)];
    e.signature = SaltedSignature(key);
    e.score = score;
}

void SetEvalCacheRoot(uint64_t fingerprint) {
    // Folds both halves into 32 bits, for the calling thread only.
    Salt = uint32_t(fingerprint ^ fingerprint >> 32);
}

void ClearEvalCaches() {
    ZeroTableMemory(PawnTable, size_t(PT_Size) * sizeof(PTEntry));
    ZeroTableMemory(ScoreTable, size_t(ST_Size) * sizeof(STEntry));
}
