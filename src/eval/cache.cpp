#include "eval/cache.h"

#include <cstdlib>

unsigned int PT_Size, ST_Size;
unsigned int PT_Mask, ST_Mask;

PTEntry *PawnTable;
STEntry *ScoreTable;

unsigned int PTry, PHit, STry, SHit;

namespace {

// Entries are stored with the key's signature mixed with the salt of the time; a new salt empties
// the caches at once, where writing every entry would cost a pass over gigabytes at every search
// with large tables. An entry of an earlier salt then matches no more often than an entry of
// another key does.
uint32_t Salt = 0x9e3779b9u;

inline uint32_t SaltedSignature(hash_t key) {
    return CacheSignature(key) ^ Salt;
}

template <typename Entry>
bool Allocate(Entry **table, unsigned int *size, unsigned int *mask, int bits) {
    std::free(*table);
    *table = static_cast<Entry *>(std::calloc(size_t(1) << bits, sizeof(Entry)));
    *size = *table ? 1u << bits : 0;
    *mask = *size ? *size - 1 : 0;
    return *table != nullptr;
}

} // namespace

bool AllocatePawnTable(int bits) {
    return Allocate(&PawnTable, &PT_Size, &PT_Mask, bits);
}

bool AllocateScoreTable(int bits) {
    return Allocate(&ScoreTable, &ST_Size, &ST_Mask, bits);
}

void FreeEvalCaches() {
    std::free(PawnTable);
    PawnTable = nullptr;
    std::free(ScoreTable);
    ScoreTable = nullptr;
    PT_Size = ST_Size = PT_Mask = ST_Mask = 0;
}

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf) {
    const PTEntry &e = PawnTable[CacheIndex(key, PT_Mask)];
    if (e.signature != SaltedSignature(key)) return Useless;
    *score = e.score;
    *pf = e.pawn_facts;
    return Useful;
}

void StorePT(hash_t key, int score, const PawnFacts *pf) {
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

void ClearPawnHashTable() {
    Salt += 0x9e3779b9u; // odd: 2^32 clears pass before a salt comes back
}
