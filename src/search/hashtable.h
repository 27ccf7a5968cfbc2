// The transposition table, and the hash memory: how a size is checked against what the machine
// can give, split among the transposition table and the evaluation caches, and allocated.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/cache.h"

// flags layout: bits 0-5 hold the search generation, bits 6-11 a check of the signature and move
// (search threads share the table: an entry two writers mixed fails it).
constexpr uint16_t HTGenerationMask = 0x003f;
constexpr uint16_t HTThreatFlag = 0x1000;
constexpr uint16_t HTExactFlag = 0x2000;
constexpr uint16_t HTLowerFlag = 0x4000;
constexpr uint16_t HTUpperFlag = 0x8000;

struct HTEntry {
    uint32_t signature;
    move_t move;
    int32_t score;
    uint16_t flags;
    int16_t depth;
};

static_assert(sizeof(HTEntry) == 16, "the size split assumes 16-byte transposition entries");

extern unsigned int HT_Size;
extern unsigned int HT_Mask;

extern HTEntry *TranspositionTable;

extern int HTGeneration;
// Stores tried and failed in the current search, by the thread that reads them.
extern thread_local constinit unsigned int HTStoreTried, HTStoreFailed;

// Probe and hit counters of the current search (reset by the search at its start).

// The tables' shape: log2 of the entry counts of the transposition, pawn and score tables.
struct HashLayout {
    int ht_bits, pt_bits, st_bits;
    int64_t Bytes() const;
    bool operator==(const HashLayout &) const = default;
};

constexpr int64_t MinimumHashBytes = 64 << 10;
constexpr int64_t DefaultHashBytes = 64 << 20;
// No entry point goes above this, however much memory there is.
constexpr int64_t MaximumHashBytes = int64_t(32768) << 20;

// The split of a size: the transposition table gets the largest power of two that fits in four
// fifths, the score table the largest in three quarters of the rest, the pawn table the largest
// in what then remains, each cache at most 1 MB; then the transposition table doubles while the
// three still fit. Never more than the size, for any size from the minimum up.
HashLayout LayoutForSize(int64_t bytes);

// The most an entry point may ask for: half of the memory of the machine (or of the control
// group the program runs in), at most MaximumHashBytes.
int64_t HashSizeLimit();

// A size text: a number of kilobytes, or of megabytes or gigabytes with "m" or "g" after it
// ("512", "512k", "64m", "2g"; "K" and "M" also read as kilobytes). Prints "Hash size <text> not
// understood" and returns false for anything else; a size below the minimum is raised to it, with
// "I need at least 64k of hashtables.".
bool ReadHashSize(const char *text, int64_t *bytes);

// The one way every entry point sizes the tables: raises a size below the minimum, caps one above
// HashSizeLimit() (saying so and naming the size used), lays the tables out and allocates them,
// then prints the sizes line unless asked not to. Returns the bytes in use. Whatever the request,
// the program ends up with tables and reports those it has: when the memory is not there, the
// total is halved until it is, and the size used is printed.
int64_t SetHashSize(int64_t bytes, bool show_sizes = true);
// An exact layout, quietly (the benchmark and the tests, whose figures depend on the shape).
void SetHashLayout(const HashLayout &layout);
HashLayout HashLayoutInForce();
// Memory of the tables in use (by default the 64 MB split: 32, 1 and 1 MB).
int64_t HashTableBytes();
// "Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)"
void ShowHashSizes();

// Fresh, empty tables of the layout in force.
void AllocateHT();
void FreeHT();

// Tables of another size for the life of the object, then fresh tables of the previous layout;
// quiet both ways.
class ScopedHashSize {
  public:
    explicit ScopedHashSize(int64_t bytes);
    explicit ScopedHashSize(const HashLayout &layout);
    ~ScopedHashSize();
    ScopedHashSize(const ScopedHashSize &) = delete;
    ScopedHashSize &operator=(const ScopedHashSize &) = delete;

  private:
    HashLayout saved_;
};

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
// A search thread keeps its changes to the table's statistics apart while it runs and adds them
// when it ends.
void BeginThreadHashCounts();
void EndThreadHashCounts();
// Empties the transposition table, as after allocation (a large one is handed back to the system
// and taken again, which costs nothing until it is used).
void ClearTranspositionTable();
// Empties the transposition table and the evaluation caches, as after allocation: for scores
// made under other piece values.
void ClearHashTables();
void ShowHashStatistics();
