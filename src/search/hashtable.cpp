#include "search/hashtable.h"

#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/scores.h"
#include "base/text.h"

int HT_Bits = 21; // with the caches' defaults the split of 64m
unsigned int HT_Size;
unsigned int HT_Mask;

HTEntry *TranspositionTable;

int HTGeneration;
unsigned int HTStoreTried, HTStoreFailed;

unsigned int HTry, HHit;

namespace {

// Transposition entries by the generation in their flags (an empty one has generation 0), kept
// up to date by every store and clearing: the statistics read the count instead of the table.
unsigned int GenerationCount[HTGenerationMask + 1];

void CountAllEmpty() {
    for (unsigned int &n : GenerationCount)
        n = 0;
    GenerationCount[0] = HT_Size;
}

constexpr int64_t MinimumHashBytes = 65536;
// Entry counts and masks are 32-bit; 2^30 entries keep every count and percentage in range.
constexpr int MaxIndexBits = 30;

// The largest b >= 2 with entry_size * 2^b <= budget, capped; 1 if none fits.
int FitBits(int64_t entry_size, int64_t budget) {
    if (entry_size * 4 > budget) return 1;
    int bits = 2;
    while (bits < MaxIndexBits && entry_size * (int64_t(2) << bits) <= budget)
        bits++;
    return bits;
}

// Leading decimal number of the text (optional sign); absurdly large values saturate.
int64_t LeadingNumber(const char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = (*text++ == '-');
    int64_t n = 0;
    while (*text >= '0' && *text <= '9') {
        n = n * 10 + (*text - '0');
        if (n > (int64_t(1) << 40)) n = int64_t(1) << 40;
        text++;
    }
    return negative ? -n : n;
}

inline unsigned int Index(hash_t key, unsigned int mask) {
    return CacheIndex(key, mask);
}
inline uint32_t Signature(hash_t key) {
    return CacheSignature(key);
}
inline int Generation(const HTEntry &e) {
    return e.ht_Flags & HTGenerationMask;
}

unsigned int KiloBytes(unsigned int entries, unsigned int entry_size) {
    return unsigned((uint64_t(entries) * entry_size) >> 10);
}

// Allocates a zero-filled table, halving the request after each failure down to min_bits.
template <typename Entry> Entry *AllocateTable(int *bits, int min_bits) {
    for (;;) {
        void *table = calloc(size_t(1) << *bits, sizeof(Entry));
        if (table) return static_cast<Entry *>(table);
        Print(0, "Cannot allocate hashtable of %u k.\n", KiloBytes(1u << *bits, sizeof(Entry)));
        if (*bits <= min_bits) {
            Print(0, "Out of memory for the hashtables.\n");
            exit(1);
        }
        (*bits)--;
    }
}

void SetSizes() {
    HT_Size = 1u << HT_Bits;
    PT_Size = 1u << PT_Bits;
    ST_Size = 1u << ST_Bits;
    HT_Mask = HT_Size - 1;
    PT_Mask = PT_Size - 1;
    ST_Mask = ST_Size - 1;
}

} // namespace

void GuessHTSizes(const char *size) {
    size_t len = strlen(size);
    int64_t total = LeadingNumber(size) * ((len > 0 && size[len - 1] == 'm') ? 1048576 : 1024);
    if (total < MinimumHashBytes) {
        Print(0, "I need at least 64k of hashtables.\n");
        total = MinimumHashBytes;
    }
    HT_Bits = FitBits(sizeof(HTEntry), total * 4 / 5);
    int64_t rest = total - (int64_t(sizeof(HTEntry)) << HT_Bits);
    ST_Bits = FitBits(sizeof(STEntry), rest * 3 / 4);
    rest -= int64_t(sizeof(STEntry)) << ST_Bits;
    PT_Bits = FitBits(sizeof(PTEntry), rest);
}

int64_t HashTableBytes() {
    return (int64_t(sizeof(HTEntry)) << HT_Bits) + (int64_t(sizeof(PTEntry)) << PT_Bits) +
           (int64_t(sizeof(STEntry)) << ST_Bits);
}

void AllocateHT() {
    static bool registered = false;
    FreeHT();
    // The bits that the 64 kB minimum gives: no request is halved below them.
    TranspositionTable = AllocateTable<HTEntry>(&HT_Bits, 11);
    PawnTable = AllocateTable<PTEntry>(&PT_Bits, 9);
    ScoreTable = AllocateTable<STEntry>(&ST_Bits, 11);
    SetSizes();
    CountAllEmpty();
    if (!registered) {
        registered = true;
        atexit(FreeHT);
    }
    Print(0, "Hashtable sizes: %d k, %d k, %d k (%d, %d, %d bits)\n",
          int(KiloBytes(HT_Size, sizeof(HTEntry))), int(KiloBytes(PT_Size, sizeof(PTEntry))),
          int(KiloBytes(ST_Size, sizeof(STEntry))), HT_Bits, PT_Bits, ST_Bits);
}

void FreeHT() {
    free(TranspositionTable);
    TranspositionTable = nullptr;
    free(PawnTable);
    PawnTable = nullptr;
    free(ScoreTable);
    ScoreTable = nullptr;
}

LookupResult ProbeHT(hash_t key, int *score, int depth, move_t *bestm, bool *threat, int ply) {
    unsigned int index = Index(key, HT_Mask);
    uint32_t sig = Signature(key);
    const HTEntry *e = &TranspositionTable[index];
    if (e->ht_Signature != sig) {
        e = &TranspositionTable[index ^ 1];
        if (e->ht_Signature != sig) return Useless;
    }
    *bestm = e->ht_Move;
    *threat = (e->ht_Flags & HTThreatFlag) != 0;
    if (e->ht_Depth < depth) return Useful;

    int s = e->ht_Score;
    if (s > MateBound)
        s -= ply;
    else if (s < -MateBound)
        s += ply;
    *score = s;

    if (e->ht_Flags & HTExactFlag) return ExactScore;
    if (e->ht_Flags & HTLowerFlag) return LowerBound;
    if (e->ht_Flags & HTUpperFlag) return UpperBound;
    return Useless;
}

void StoreHT(hash_t key, int best, int alpha, int beta, int bestm, int depth, int threat, int ply) {
    HTStoreTried++;

    int stored = best;
    if (best > MateBound)
        stored = best + ply;
    else if (best < -MateBound)
        stored = best - ply;

    uint16_t flags = uint16_t(HTGeneration);
    if (best <= alpha)
        flags |= HTUpperFlag;
    else if (best < beta)
        flags |= HTExactFlag;
    else
        flags |= HTLowerFlag;
    if (threat) flags |= HTThreatFlag;

    unsigned int index = Index(key, HT_Mask);
    uint32_t sig = Signature(key);
    HTEntry *first = &TranspositionTable[index];
    HTEntry *second = &TranspositionTable[index ^ 1];
    HTEntry *e;

    if (first->ht_Signature == sig) {
        e = first;
    } else if (second->ht_Signature == sig) {
        e = second;
    } else {
        int d1 = first->ht_Depth, d2 = second->ht_Depth;
        if (d1 <= d2 && depth >= d1)
            e = first;
        else if (d1 > d2 && depth >= d2)
            e = second;
        else if (Generation(*first) != HTGeneration)
            e = first;
        else if (Generation(*second) != HTGeneration)
            e = second;
        else {
            HTStoreFailed++;
            return;
        }
        e->ht_Signature = sig;
    }
    if (Generation(*e) != HTGeneration) {
        GenerationCount[Generation(*e)]--;
        GenerationCount[HTGeneration]++;
    }
    e->ht_Score = stored;
    e->ht_Flags = flags;
    e->ht_Move = bestm;
    e->ht_Depth = int16_t(depth);
}

void AgeHashTable() {
    HTGeneration = (HTGeneration + 1) & HTGenerationMask;
    HTStoreTried = HTStoreFailed = 0;
}

void ClearTranspositionTable() {
    memset(TranspositionTable, 0, sizeof(HTEntry) * HT_Size);
    CountAllEmpty();
}

void ClearHashTables() {
    ClearTranspositionTable();
    ClearPawnHashTable();
}

void ShowHashStatistics() {
    const unsigned int cnt = GenerationCount[HTGeneration];
    char size_text[16], use_text[16], failed_text[16];
    Print(DebugLevel, "Hashtable 1:  entries = %s, use = %s (%d %%)\n",
          FormatCount(HT_Size, size_text, sizeof size_text),
          FormatCount(cnt, use_text, sizeof use_text), Percentage(cnt, HT_Size));
    Print(DebugLevel, "              store failed = %s (%d %%)\n",
          FormatCount(HTStoreFailed, failed_text, sizeof failed_text),
          Percentage(HTStoreFailed, HTStoreTried));
}
