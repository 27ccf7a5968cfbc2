// Transposition table, pawn cache and evaluation cache, keyed by Zobrist keys.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/pawns.h"

// Answers of the table probes and of the endgame recognizers.
enum LookupResult : int {
    ExactScore = 0,
    LowerBound = 1,
    UpperBound = 2,
    Useful = 3,
    Useless = 4,
    OnEvaluation = 5
};

// ht_Flags layout: bits 0-5 hold the search generation.
constexpr uint16_t HTGenerationMask = 0x003f;
constexpr uint16_t HTThreatFlag = 0x1000;
constexpr uint16_t HTExactFlag = 0x2000;
constexpr uint16_t HTLowerFlag = 0x4000;
constexpr uint16_t HTUpperFlag = 0x8000;

// An empty pawn or score entry holds this score.
constexpr int32_t EmptyCacheScore = 0xffff;

struct HTEntry {
    uint32_t ht_Signature;
    move_t ht_Move;
    int32_t ht_Score;
    uint16_t ht_Flags;
    int16_t ht_Depth;
};

struct PTEntry {
    uint32_t pt_Signature;
    int32_t pt_Score;
    PawnFacts pt_PawnFacts;
};

struct STEntry {
    uint32_t st_Signature;
    int32_t st_Score;
};

static_assert(sizeof(HTEntry) == 16, "the size split assumes 16-byte transposition entries");
static_assert(sizeof(PTEntry) == 32, "the size split assumes 32-byte pawn entries");
static_assert(sizeof(STEntry) == 8, "the size split assumes 8-byte score entries");

extern int HT_Bits, PT_Bits, ST_Bits;
extern unsigned int HT_Size, PT_Size, ST_Size;
extern unsigned int HT_Mask, PT_Mask, ST_Mask;

extern HTEntry *TranspositionTable;
extern PTEntry *PawnTable;
extern STEntry *ScoreTable;

extern int HTGeneration;
extern unsigned int HTStoreTried, HTStoreFailed;

// Probe and hit counters of the current search (reset by the search at its start).
extern unsigned int HTry, HHit, PTry, PHit, STry, SHit;

void GuessHTSizes(const char *size);
void AllocateHT();
void FreeHT();

LookupResult ProbeHT(hash_t key, int *score, int depth, move_t *bestm, bool *threat, int ply);
void StoreHT(hash_t key, int best, int alpha, int beta, int bestm, int depth, int threat, int ply);

LookupResult ProbePT(hash_t key, int *score, PawnFacts *pf);
void StorePT(hash_t key, int score, const PawnFacts *pf);

LookupResult ProbeST(hash_t key, int *score);
void StoreST(hash_t key, int score);

void AgeHashTable();
void ClearPawnHashTable();
void ShowHashStatistics();
