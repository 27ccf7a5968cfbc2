#include "eval/nnue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/inline.h"
#include "board/position.h"
#include "db/tree.h"

namespace {

struct Network {
    std::string name;
    std::string description;
    int hidden = 0;
    int buckets = 0;
    std::vector<int16_t> ft_weight;  // [768][hidden]
    std::vector<int16_t> ft_bias;    // [hidden]
    std::vector<int16_t> out_weight; // [buckets][2 * hidden]
    std::vector<int32_t> out_bias;   // [buckets]
    uint64_t cache_salt = 0;
};

std::unique_ptr<Network> Net;
bool On = false;
std::string ChosenFile = DefaultNetworkFile;
bool Chosen = false;
bool FileNamed = false; // read again even when it is the loaded one: it may have been replaced
// Raised at every load: accumulators made with an earlier network are not used again.
uint32_t Generation = 1;

// The loops below work on blocks of this many values: a hidden size is a multiple of it, so the
// compiler's vector code needs no remainder loop.
constexpr int Block = 16;

// [view][cell + 6][square]: the feature of the piece a board cell holds, -1 for an empty cell.
struct FeatureTable {
    int16_t index[2][13][64];
};
constexpr FeatureTable Features = [] {
    FeatureTable t{};
    for (int view = 0; view < 2; view++)
        for (int cell = -6; cell <= 6; cell++)
            for (int s = 0; s < 64; s++) {
                const int c = cell > 0 ? 0 : 1, k = (cell > 0 ? cell : -cell) - 1;
                t.index[view][cell + 6][s] = int16_t(cell ? FeatureIndex(view, c, k, s) : -1);
            }
    return t;
}();

// ----- Reading the file -----

struct Reader {
    const unsigned char *at;
    const unsigned char *end;
    bool Has(size_t n) const { return size_t(end - at) >= n; }
    uint32_t U32() {
        uint32_t v =
            uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return v;
    }
    uint64_t U64() {
        uint64_t lo = U32();
        return lo | uint64_t(U32()) << 32;
    }
    void I16s(std::vector<int16_t> *out, size_t n) {
        out->resize(n);
        for (size_t i = 0; i < n; i++, at += 2)
            (*out)[i] = int16_t(uint16_t(at[0] | at[1] << 8));
    }
    void I32s(std::vector<int32_t> *out, size_t n) {
        out->resize(n);
        for (size_t i = 0; i < n; i++)
            (*out)[i] = int32_t(U32());
    }
};

// Null, or why the file cannot be read whole.
const char *ReadWholeFile(FILE *f, std::vector<unsigned char> *bytes) {
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
        if (bytes->size() > (size_t(64) << 20)) return "too large for a network file";
    }
    return ferror(f) ? strerror(errno) : nullptr;
}

// The sums the integer arithmetic can reach stay inside its types: an accumulator of 32 pieces
// inside int16, the output inside int32. A file breaking this would score wrongly, not crash.
const char *RangeProblem(const Network &n) {
    for (int i = 0; i < n.hidden; i++) {
        int largest = 0;
        for (int f = 0; f < NetworkInputs; f++)
            largest = std::max(largest, std::abs(int(n.ft_weight[size_t(f) * n.hidden + i])));
        if (std::abs(int(n.ft_bias[i])) + 32 * largest > 32767)
            return "feature weights too large for 16-bit accumulators";
    }
    for (int b = 0; b < n.buckets; b++) {
        int64_t reach = std::abs(int64_t(n.out_bias[b]));
        for (int i = 0; i < 2 * n.hidden; i++)
            reach += int64_t(NetworkQA) * std::abs(int(n.out_weight[size_t(b) * 2 * n.hidden + i]));
        if (reach > INT32_MAX) return "output weights too large for 32-bit sums";
    }
    return nullptr;
}

const char *Parse(const std::vector<unsigned char> &bytes, Network *n) {
    constexpr size_t Header = 8 + 4 * 4;
    if (bytes.size() < Header + 8) return "too short for a network file";
    if (memcmp(bytes.data(), "VELKNNUE", 8) != 0) return "not a Velk network file";
    Reader r{bytes.data() + 8, bytes.data() + bytes.size()};
    const uint32_t version = r.U32(), inputs = r.U32(), hidden = r.U32(), buckets = r.U32();
    if (version != NetworkVersion) return "unknown version";
    if (inputs != NetworkInputs) return "not 768 inputs";
    if (hidden < NetworkMinHidden || hidden > NetworkMaxHidden || hidden % Block)
        return "hidden size not a multiple of 16 from 16 to 1024";
    if (buckets < 1 || buckets > NetworkMaxBuckets) return "output buckets not from 1 to 32";
    const size_t weights =
        (size_t(inputs) * hidden + hidden + size_t(buckets) * 2 * hidden) * 2 + size_t(buckets) * 4;
    if (!r.Has(weights + 4)) return "truncated";
    const unsigned char *description_at = r.at + weights;
    Reader d{description_at, r.end};
    const uint32_t length = d.U32();
    if (size_t(r.end - d.at) != size_t(length) + 8) return "size does not match its header";
    d.at += length;
    const uint64_t stored = d.U64();
    if (Fnv1a64(bytes.data(), bytes.size() - 8) != stored) return "checksum mismatch";
    n->hidden = int(hidden);
    n->buckets = int(buckets);
    r.I16s(&n->ft_weight, size_t(inputs) * hidden);
    r.I16s(&n->ft_bias, hidden);
    r.I16s(&n->out_weight, size_t(buckets) * 2 * hidden);
    r.I32s(&n->out_bias, buckets);
    n->description.assign(reinterpret_cast<const char *>(description_at + 4), length);
    return RangeProblem(*n);
}

// ----- Accumulators -----

// acc = base + the rows of add - the rows of sub, over one perspective's hidden values.
void Update(const int16_t *base, int16_t *acc, const int16_t *const *add, int adds,
            const int16_t *const *sub, int subs, int hidden) {
    for (int i = 0; i < hidden; i += Block) {
        int16_t v[Block];
        for (int j = 0; j < Block; j++)
            v[j] = base[i + j];
        for (int a = 0; a < adds; a++)
            for (int j = 0; j < Block; j++)
                v[j] = int16_t(v[j] + add[a][i + j]);
        for (int s = 0; s < subs; s++)
            for (int j = 0; j < Block; j++)
                v[j] = int16_t(v[j] - sub[s][i + j]);
        for (int j = 0; j < Block; j++)
            acc[i + j] = v[j];
    }
}

void Recompute(const Network &n, const int8_t *board, int16_t *white, int16_t *black) {
    const int16_t *rows[2][32];
    int count = 0;
    for (int s = 0; s < 64 && count < 32; s++) {
        if (!board[s]) continue;
        for (int view = 0; view < 2; view++)
            rows[view][count] =
                n.ft_weight.data() + size_t(Features.index[view][board[s] + 6][s]) * n.hidden;
        count++;
    }
    Update(n.ft_bias.data(), white, rows[0], count, nullptr, 0, n.hidden);
    Update(n.ft_bias.data(), black, rows[1], count, nullptr, 0, n.hidden);
}

// sum of clamp(acc, 0, QA) * weight over one perspective.
int32_t Dot(const int16_t *acc, const int16_t *weight, int hidden) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(NetworkQA);
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < hidden; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(acc + i));
        a = _mm_min_epi16(_mm_max_epi16(a, zero), top);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weight + i));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(a, w));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4e));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xb1));
    return _mm_cvtsi128_si32(sum);
#else
    int32_t sum = 0;
    for (int i = 0; i < hidden; i++)
        sum += int32_t(std::clamp<int16_t>(acc[i], 0, NetworkQA)) * weight[i];
    return sum;
#endif
}

int Output(const Network &n, const Position *p, const int16_t *white, const int16_t *black) {
    const int pieces = Popcount(Occupied(p));
    const int b = n.buckets == 1 ? 0 : std::min(n.buckets - 1, (pieces - 2) * n.buckets / 31);
    const int16_t *w = n.out_weight.data() + size_t(b) * 2 * n.hidden;
    const int16_t *own = p->turn == White ? white : black;
    const int16_t *other = p->turn == White ? black : white;
    const int32_t out = Dot(own, w, n.hidden) + Dot(other, w + n.hidden, n.hidden) + n.out_bias[b];
    return int(int64_t(out) * 400 / (NetworkQA * NetworkQB));
}

// The squares where two boards differ, as a set.
BitBoard Changed(const int8_t *a, const int8_t *b) {
#if defined(__SSE2__)
    BitBoard same = 0;
    for (int i = 0; i < 4; i++) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 16 * i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 16 * i));
        same |= BitBoard(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * i);
    }
    return ~same;
#else
    BitBoard changed = 0;
    for (int s = 0; s < 64; s++)
        if (a[s] != b[s]) changed |= SetMask(s);
    return changed;
#endif
}

// The accumulators of recent positions by game-log ply, each with the board it was made for.
// A position's accumulators are made from whichever kept board is nearest to it (its parent's,
// usually, or the previous sibling's at its own ply), by the rows of the squares that differ:
// castling, en passant and promotions need no rules of their own, and a kept entry can never
// be wrong for its board, whichever game or position object it came from.
struct Kept {
    int8_t board[64];
    BitBoard occupied;
    uint32_t generation; // 0: never filled
};

struct AccumulatorStack {
    std::vector<Kept> kept;
    std::vector<int16_t> values; // [ply][2][hidden]
    int hidden = 0;

    void Fit(unsigned int ply, int h) {
        if (h != hidden) {
            kept.clear();
            values.clear();
            hidden = h;
        }
        if (ply >= kept.size()) {
            const size_t size = std::max<size_t>(ply + 1, kept.size() * 2);
            kept.resize(size, Kept{{}, 0, 0});
            values.resize(size * 2 * size_t(h));
        }
    }
    int16_t *White(unsigned int ply) { return values.data() + size_t(ply) * 2 * hidden; }
    int16_t *Black(unsigned int ply) { return White(ply) + hidden; }
};

thread_local AccumulatorStack Stack;

// Brings the entry at p's ply up to p's board and returns its ply.
unsigned int Refresh(const Network &n, const Position *p) {
    const unsigned int ply = p->ply;
    Stack.Fit(ply, n.hidden);
    const BitBoard occupied = Occupied(p);
    // The cost of the update from a kept board, in rows: the cells left and the cells filled.
    int best_cost = Popcount(occupied);
    int best = -1;
    BitBoard best_changed = 0;
    for (unsigned int k = ply, tried = 0; tried < 3; k--, tried++) {
        const Kept &e = Stack.kept[k];
        if (e.generation == Generation) {
            const BitBoard changed = Changed(e.board, p->piece);
            const int cost = Popcount(changed & e.occupied) + Popcount(changed & occupied);
            if (cost < best_cost) best_cost = cost, best = int(k), best_changed = changed;
            if (cost == 0) break;
        }
        if (k == 0) break;
    }
    Kept &e = Stack.kept[ply];
    int16_t *white = Stack.White(ply), *black = Stack.Black(ply);
    if (best < 0) {
        Recompute(n, p->piece, white, black);
    } else if (best_cost > 0 || unsigned(best) != ply) {
        const Kept &from = Stack.kept[unsigned(best)];
        const auto row = [&n](int view, int cell, int s) {
            return n.ft_weight.data() + size_t(Features.index[view][cell + 6][s]) * n.hidden;
        };
        // Only the first adds and subs rows are read; a profile-guided build's flow analysis
        // cannot see that and would warn of the rest.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        const int16_t *add[2][32], *sub[2][32];
        int adds = 0, subs = 0;
        for (BitBoard set = best_changed; set;) {
            const int s = Poplsb(&set);
            if (const int cell = from.board[s]) {
                sub[0][subs] = row(0, cell, s), sub[1][subs] = row(1, cell, s);
                subs++;
            }
            if (const int cell = p->piece[s]) {
                add[0][adds] = row(0, cell, s), add[1][adds] = row(1, cell, s);
                adds++;
            }
        }
        Update(Stack.White(unsigned(best)), white, add[0], adds, sub[0], subs, n.hidden);
        Update(Stack.Black(unsigned(best)), black, add[1], adds, sub[1], subs, n.hidden);
#pragma GCC diagnostic pop
    }
    memcpy(e.board, p->piece, sizeof e.board);
    e.occupied = occupied;
    e.generation = Generation;
    return ply;
}

} // namespace

uint64_t NetworkCacheSalt = 0;

uint64_t Fnv1a64(const unsigned char *data, size_t size, uint64_t h) {
    for (size_t i = 0; i < size; i++) {
        h ^= data[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool LoadNetwork(const char *name, std::string *error) {
    UnloadNetwork();
    FILE *f = OpenDatabaseFile(name);
    if (!f) {
        *error = std::string(name) + ": " + strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    const char *unread = ReadWholeFile(f, &bytes);
    fclose(f);
    auto n = std::make_unique<Network>();
    const char *problem = unread ? unread : Parse(bytes, n.get());
    if (problem) {
        *error = std::string(name) + ": " + problem;
        return false;
    }
    n->name = name;
    // Nonzero, and another one for another network file.
    n->cache_salt = Fnv1a64(bytes.data() + bytes.size() - 8, 8) | 1;
    Net = std::move(n);
    Generation++;
    return true;
}

void UnloadNetwork() {
    SetNetworkOn(false);
    Net.reset();
}

bool NetworkLoaded() {
    return Net != nullptr;
}

int NetworkHidden() {
    return Net ? Net->hidden : 0;
}

std::string NetworkSummary() {
    if (!Net) return "";
    char text[64];
    snprintf(text, sizeof text, ", 768 -> 2 x %d -> %d", Net->hidden, Net->buckets);
    return Net->name + text;
}

std::string NetworkDescription() {
    return Net ? Net->description : "";
}

bool SetNetworkOn(bool on) {
    On = on && Net;
    NetworkCacheSalt = On ? Net->cache_salt : 0;
    return On;
}

bool NetworkOn() {
    return On;
}

void ChooseNetworkFile(const char *name) {
    ChosenFile = name;
    FileNamed = true;
}

void ChooseNetwork(bool on) {
    Chosen = on;
}

const std::string &ChosenNetworkFile() {
    return ChosenFile;
}

bool NetworkChosen() {
    return Chosen;
}

std::string ApplyNetworkChoice() {
    std::string error;
    if (!Net || Net->name != ChosenFile || FileNamed) LoadNetwork(ChosenFile.c_str(), &error);
    FileNamed = false;
    SetNetworkOn(Chosen);
    return error;
}

int NetworkScore(const Position *p) {
    const unsigned int ply = Refresh(*Net, p);
    return Output(*Net, p, Stack.White(ply), Stack.Black(ply));
}

int NetworkScoreFromScratch(const Position *p) {
    std::vector<int16_t> white(size_t(Net->hidden)), black(size_t(Net->hidden));
    Recompute(*Net, p->piece, white.data(), black.data());
    return Output(*Net, p, white.data(), black.data());
}

void KeptAccumulators(const Position *p, int16_t *white, int16_t *black) {
    const unsigned int ply = Refresh(*Net, p);
    memcpy(white, Stack.White(ply), size_t(Net->hidden) * sizeof *white);
    memcpy(black, Stack.Black(ply), size_t(Net->hidden) * sizeof *black);
}

void FreshAccumulators(const Position *p, int16_t *white, int16_t *black) {
    Recompute(*Net, p->piece, white, black);
}
