/*
 * Keeps pawn and whole-position scores in two direct-mapped tables: the key's high half picks the
 * one slot, the low half verifies it. A store replaces whatever the slot held. The tables and
 * masks must be set up before any probe or store.
 */
#include "eval/cache.h"

int PT_Bits = 19, ST_Bits = 21; // with the transposition table's default the split of 64m
unsigned int PT_Size, ST_Size;
unsigned int PT_Mask, ST_Mask;

PTEntry *PawnTable;
STEntry *ScoreTable;

unsigned int PTry, PHit, STry, SHit;

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf) {
    const PTEntry &e = PawnTable[CacheIndex(key, PT_Mask)];
    // Clearing leaves old signatures behind, so the score is tested too; on a miss the outputs
    // stay untouched.
    if (e.pt_Signature != CacheSignature(key) || e.pt_Score == EmptyCacheScore) return Useless;
    *score = e.pt_Score;
    *pf = e.pt_PawnFacts;
    return Useful;
}

void StorePT(hash_t key, int score, const PawnFacts *pf) {
    PTEntry &e = PawnTable[CacheIndex(key, PT_Mask)];
    e.pt_Signature = CacheSignature(key);
    e.pt_Score = score;
    e.pt_PawnFacts = *pf;
}

LookupResult ProbeST(hash_t key, int *score) {
    const STEntry &e = ScoreTable[CacheIndex(key, ST_Mask)];
    if (e.st_Signature != CacheSignature(key) || e.st_Score == EmptyCacheScore) return Useless;
    *score = e.st_Score;
    return Useful;
}

void StoreST(hash_t key, int score) {
    STEntry &e = ScoreTable[CacheIndex(key, ST_Mask)];
    e.st_Signature = CacheSignature(key);
    e.st_Score = score;
}

void ClearPawnHashTable() {
    for (unsigned int i = 0; i < PT_Size; i++)
        PawnTable[i].pt_Score = EmptyCacheScore;
    // The score table is emptied here as well.
    for (unsigned int i = 0; i < ST_Size; i++)
        ScoreTable[i].st_Score = EmptyCacheScore;
}
