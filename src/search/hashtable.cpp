#include "search/hashtable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/scores.h"
#include "base/table_memory.h"
#include "base/text.h"

unsigned int HT_Size;
unsigned int HT_Mask;

HTEntry *TranspositionTable;

int HTGeneration;
thread_local constinit unsigned int HTStoreTried = 0, HTStoreFailed = 0;

namespace {

// Transposition entries by the generation in their flags (an empty one has generation 0), kept
// up to date by every store and clearing: the statistics read the count instead of the table.
unsigned int GenerationCount[HTGenerationMask + 1];
// A search thread's changes to the counts, added to them when it ends: threads counting into the
// same array would fight over its cache line at every store.
thread_local bool CountingApart = false;
thread_local int GenerationChange[HTGenerationMask + 1];

void CountAllEmpty() {
    for (unsigned int &n : GenerationCount)
        n = 0;
    GenerationCount[0] = HT_Size;
}

// Entry counts and masks are 32-bit; 2^30 entries keep every count and percentage in range.
constexpr int MaxIndexBits = 30;

// The evaluation caches' largest sizes: searches of a middlegame at 512 MB ran no faster with
// pawn caches of 4 to 16 MB or score caches of 4 to 128 MB (docs/benchmarks.md), and larger ones
// only cost cache and translation misses, and memory the transposition table can use.
constexpr int PawnCacheBits = 15;  // 1 MB of 32-byte entries
constexpr int ScoreCacheBits = 17; // 1 MB of 8-byte entries

// The layout of the minimum size; no fallback goes below it.
constexpr HashLayout MinimumLayout{11, 9, 11};

// The split of the 64 MB default, until an entry point asks for another size.
HashLayout InForce{21, 15, 17};

// The largest b >= 2 with entry_size * 2^b <= budget, capped; 1 if none fits.
int FitBits(int64_t entry_size, int64_t budget) {
    if (entry_size * 4 > budget) return 1;
    int bits = 2;
    // Each pass tests the next size up: with 16-byte entries and a budget of 53687091 bytes, 2^21
    // entries take 33554432 and 2^22 would take 67108864, so bits stops at 21.
    while (bits < MaxIndexBits && entry_size * (int64_t(2) << bits) <= budget)
        bits++;
    return bits;
}

inline unsigned int Index(hash_t key, unsigned int mask) {
    return CacheIndex(key, mask);
}
inline uint32_t Signature(hash_t key) {
    return CacheSignature(key);
}
// An entry moves from generation `from` to the current one.
inline void CountGenerationChange(int from) {
    if (CountingApart) {
        GenerationChange[from]--;
        GenerationChange[HTGeneration]++;
        return;
    }
    // Relaxed: a search thread may be adding its changes at the end of a search.
    std::atomic_ref<unsigned int> a(GenerationCount[from]), b(GenerationCount[HTGeneration]);
    a.store(a.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    b.store(b.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// An entry is read and written as two 64-bit words, each whole; another thread may write a
// word of the same entry between the two, so the flags carry a check of the first word (the
// signature and move) that such a mixed entry fails, save for one in 64.
inline uint16_t EntryCheck(uint32_t signature, move_t move) {
    return uint16_t(((signature ^ uint32_t(move) * 0x85ebca6bu) * 0x9e3779b1u) >> 26) << 6;
}
constexpr uint16_t HTCheckMask = 0x0fc0;

inline bool Matches(const HTEntry &e, uint32_t sig) {
    return e.signature == sig && (e.flags & HTCheckMask) == EntryCheck(e.signature, e.move);
}

typedef uint64_t __attribute__((may_alias)) EntryWord;

inline HTEntry LoadEntry(const HTEntry *slot) {
    const auto *w = reinterpret_cast<const EntryWord *>(slot);
    uint64_t words[2] = {__atomic_load_n(&w[0], __ATOMIC_RELAXED),
                         __atomic_load_n(&w[1], __ATOMIC_RELAXED)};
    HTEntry e;
    memcpy(&e, words, sizeof e);
    return e;
}

inline void SaveEntry(HTEntry *slot, HTEntry e) {
    e.flags = uint16_t((e.flags & ~HTCheckMask) | EntryCheck(e.signature, e.move));
    uint64_t words[2];
    memcpy(words, &e, sizeof e);
    auto *w = reinterpret_cast<EntryWord *>(slot);
    __atomic_store_n(&w[0], words[0], __ATOMIC_RELAXED);
    __atomic_store_n(&w[1], words[1], __ATOMIC_RELAXED);
}

inline int Generation(const HTEntry &e) {
    return e.flags & HTGenerationMask;
}

unsigned int KiloBytes(unsigned int entries, unsigned int entry_size) {
    // The product needs 64 bits: 2^30 entries of 16 bytes are 2^34 bytes.
    return unsigned((uint64_t(entries) * entry_size) >> 10);
}

// "64 MB", or "512 kB" below a megabyte.
const char *SizeText(int64_t bytes, char *buffer, size_t len) {
    if (bytes >= (int64_t(1) << 20))
        snprintf(buffer, len, "%lld MB", (long long)(bytes >> 20));
    else
        snprintf(buffer, len, "%lld kB", (long long)(bytes >> 10));
    return buffer;
}

void FreeTranspositionTable() {
    FreeTableMemory(TranspositionTable, size_t(HT_Size) * sizeof(HTEntry));
    TranspositionTable = nullptr;
    HT_Size = HT_Mask = 0;
}

// Aligned to a cache line at least: the two entries a key may use (an even index and the odd
// one after it) then lie in one line, and a probe reads one line.
bool AllocateTranspositionTable(int bits) {
    FreeTranspositionTable();
    TranspositionTable = static_cast<HTEntry *>(AllocateTableMemory(sizeof(HTEntry) << bits));
    HT_Size = TranspositionTable ? 1u << bits : 0;
    HT_Mask = HT_Size ? HT_Size - 1 : 0;
    CountAllEmpty();
    return TranspositionTable != nullptr;
}

bool AllocateAll(const HashLayout &layout) {
    return AllocateTranspositionTable(layout.ht_bits) && AllocatePawnTable(layout.pt_bits) &&
           AllocateScoreTable(layout.st_bits);
}

// Allocates the tables of a layout, each table by its own module; when the memory is not there
// the total is halved until it is, so the program never runs without tables or with others than
// it reports.
void Install(const HashLayout &wanted) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(FreeHT);
    }
    FreeHT(); // the old tables' memory is free for the new ones
    HashLayout layout = wanted;
    while (!AllocateAll(layout)) {
        FreeHT();
        if (layout == MinimumLayout) {
            Print(0, "Out of memory for the hashtables.\n");
            exit(1);
        }
        const HashLayout half = LayoutForSize(layout.Bytes() / 2);
        layout = half.Bytes() < MinimumHashBytes ? MinimumLayout : half;
    }
    InForce = layout;
    if (layout == wanted) return;
    char asked[32], used[32];
    Print(0, "Cannot allocate %s of hash tables; using %s\n",
          SizeText(wanted.Bytes(), asked, sizeof asked),
          SizeText(layout.Bytes(), used, sizeof used));
}

int64_t MemoryOfCgroup() {
    // cgroup v2, then v1. No limit reads as "max" (v2) or as a figure beyond any machine (v1).
    for (const char *name :
         {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        FILE *f = fopen(name, "r");
        if (!f) continue;
        long long n = 0;
        const bool read = fscanf(f, "%lld", &n) == 1;
        fclose(f);
        if (read && n > 0) return n;
    }
    return INT64_MAX;
}

int64_t MemoryOfMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    int64_t physical = pages > 0 && page > 0 ? int64_t(pages) * page : int64_t(1) << 31;
    return std::min(physical, MemoryOfCgroup());
}

} // namespace

int64_t HashLayout::Bytes() const {
    return (int64_t(sizeof(HTEntry)) << ht_bits) + (int64_t(sizeof(PTEntry)) << pt_bits) +
           (int64_t(sizeof(STEntry)) << st_bits);
}

HashLayout LayoutForSize(int64_t total) {
    HashLayout layout;
    layout.ht_bits = FitBits(sizeof(HTEntry), total / 5 * 4 + total % 5 * 4 / 5);
    int64_t rest = total - (int64_t(sizeof(HTEntry)) << layout.ht_bits);
    layout.st_bits =
        std::min(ScoreCacheBits, FitBits(sizeof(STEntry), rest / 4 * 3 + rest % 4 * 3 / 4));
    rest -= int64_t(sizeof(STEntry)) << layout.st_bits;
    layout.pt_bits = std::min(PawnCacheBits, FitBits(sizeof(PTEntry), rest));
    // What the caches leave goes to the transposition table.
    while (layout.ht_bits < MaxIndexBits &&
           layout.Bytes() + (int64_t(sizeof(HTEntry)) << layout.ht_bits) <= total)
        layout.ht_bits++;
    return layout;
}

int64_t HashSizeLimit() {
    static const int64_t limit =
        std::max(MinimumHashBytes, std::min(MemoryOfMachine() / 2, MaximumHashBytes));
    return limit;
}

bool ReadHashSize(const char *text, int64_t *bytes) {
    const char *s = text;
    while (*s == ' ' || *s == '\t')
        s++;
    const bool number = *s >= '0' && *s <= '9';
    int64_t n = 0;
    while (*s >= '0' && *s <= '9') {
        n = std::min(n * 10 + (*s - '0'), int64_t(1) << 40); // absurd figures saturate
        s++;
    }
    int shift = 10;
    if (*s == 'm' || *s == 'g')
        shift = *s++ == 'm' ? 20 : 30;
    else if (*s == 'k' || *s == 'K' || *s == 'M')
        s++;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        s++;
    if (!number || *s) {
        const int shown = int(std::min(strcspn(text, "\r\n"), size_t(64)));
        Print(0, "Hash size %.*s not understood\n", shown, text);
        return false;
    }
    *bytes = n > (int64_t(1) << (62 - shift)) ? int64_t(1) << 62 : n << shift;
    if (*bytes < MinimumHashBytes) {
        Print(0, "I need at least 64k of hashtables.\n");
        *bytes = MinimumHashBytes;
    }
    return true;
}

int64_t SetHashSize(int64_t bytes, bool show_sizes) {
    if (bytes < MinimumHashBytes) {
        Print(0, "I need at least 64k of hashtables.\n");
        bytes = MinimumHashBytes;
    }
    const int64_t limit = HashSizeLimit();
    const HashLayout layout = LayoutForSize(std::min(bytes, limit));
    if (bytes > limit) {
        char asked[32], used[32];
        Print(0, "Hash size %s capped at %s, the most this machine can give\n",
              SizeText(bytes, asked, sizeof asked), SizeText(layout.Bytes(), used, sizeof used));
    }
    Install(layout);
    if (show_sizes) ShowHashSizes();
    return HashTableBytes();
}

void SetHashLayout(const HashLayout &layout) {
    Install(layout);
}

HashLayout HashLayoutInForce() {
    return InForce;
}

int64_t HashTableBytes() {
    return InForce.Bytes();
}

void ShowHashSizes() {
    Print(0, "Hashtable sizes: %d k, %d k, %d k (%d, %d, %d bits)\n",
          int(KiloBytes(HT_Size, sizeof(HTEntry))), int(KiloBytes(PT_Size, sizeof(PTEntry))),
          int(KiloBytes(ST_Size, sizeof(STEntry))), InForce.ht_bits, InForce.pt_bits,
          InForce.st_bits);
}

void AllocateHT() {
    Install(InForce);
}

void FreeHT() {
    FreeTranspositionTable();
    FreeEvalCaches();
}

ScopedHashSize::ScopedHashSize(int64_t bytes) : ScopedHashSize(LayoutForSize(bytes)) {}

ScopedHashSize::ScopedHashSize(const HashLayout &layout) : saved_(InForce) {
    Install(layout);
}

ScopedHashSize::~ScopedHashSize() {
    Install(saved_);
}

LookupResult ProbeHT(hash_t key, int *score, int depth, move_t *bestm, bool *threat, int ply) {
    unsigned int index = Index(key, HT_Mask);
    uint32_t sig = Signature(key);
    HTEntry e = LoadEntry(&TranspositionTable[index]);
    if (!Matches(e, sig)) {
        e = LoadEntry(&TranspositionTable[index ^ 1]);
        if (!Matches(e, sig)) return Useless;
    }
    *bestm = e.move;
    *threat = (e.flags & HTThreatFlag) != 0;
    if (e.depth < depth) return Useful;

    int s = e.score;
    if (s > MateBound)
        s -= ply;
    else if (s < -MateBound)
        s += ply;
    *score = s;

    if (e.flags & HTExactFlag) return ExactScore;
    if (e.flags & HTLowerFlag) return LowerBound;
    if (e.flags & HTUpperFlag) return UpperBound;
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
    const HTEntry one = LoadEntry(first), two = LoadEntry(second);
    HTEntry *e;
    HTEntry old;

    if (Matches(one, sig)) {
        e = first;
        old = one;
    } else if (Matches(two, sig)) {
        e = second;
        old = two;
    } else {
        int d1 = one.depth, d2 = two.depth;
        if (d1 <= d2 && depth >= d1)
            e = first;
        else if (d1 > d2 && depth >= d2)
            e = second;
        else if (Generation(one) != HTGeneration)
            e = first;
        else if (Generation(two) != HTGeneration)
            e = second;
        else {
            HTStoreFailed++;
            return;
        }
        old = e == first ? one : two;
    }
    if (Generation(old) != HTGeneration) CountGenerationChange(Generation(old));
    HTEntry fresh;
    fresh.signature = sig;
    fresh.move = bestm;
    fresh.score = stored;
    fresh.flags = flags;
    fresh.depth = int16_t(depth);
    SaveEntry(e, fresh);
}

void BeginThreadHashCounts() {
    CountingApart = true;
    for (int &n : GenerationChange)
        n = 0;
}

void EndThreadHashCounts() {
    for (int g = 0; g <= HTGenerationMask; g++)
        std::atomic_ref<unsigned int>(GenerationCount[g])
            .fetch_add(unsigned(GenerationChange[g]), std::memory_order_relaxed);
    CountingApart = false;
}

void AgeHashTable() {
    // The mask wraps 63 to 0, so the generation stays clear of the flag bits.
    HTGeneration = (HTGeneration + 1) & HTGenerationMask;
    HTStoreTried = HTStoreFailed = 0;
}

void ClearTranspositionTable() {
    ZeroTableMemory(TranspositionTable, size_t(HT_Size) * sizeof(HTEntry));
    CountAllEmpty();
}

void ClearHashTables() {
    ClearTranspositionTable();
    ClearEvalCaches();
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
