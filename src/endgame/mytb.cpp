// Tablebase access layer: table numbering, position indices and probes of the Gaviota files.
#include "endgame/mytb.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/print.h"
#include "board/types.h"

#if VELK_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

int TB_CRC_CHECK = 0;

namespace {

constexpr int Kinds = 5;  // pawn, knight, bishop, rook, queen: the counter and slot order
constexpr int MaxMen = 3; // men besides the kings
constexpr int KingSlot = 15;
constexpr size_t CheckCacheSize = 1 << 20;

// A table's material in counter layout: the first side's pawns .. queens, then the second side's.
struct TbMaterial {
    int n[2 * Kinds];
};

constexpr int MenOf(const TbMaterial &m, int side) {
    int men = 0;
    for (int k = 0; k < Kinds; ++k)
        men += m.n[side * Kinds + k];
    return men;
}

// Gaviota names a side's men queens first ("kqrk"): compare two sides of equal size by that
// sequence; the side whose sequence starts with stronger men is the table's first side.
constexpr int CompareSides(const int *a, const int *b) {
    for (int k = Kinds - 1; k >= 0; --k)
        if (a[k] != b[k]) return a[k] > b[k] ? -1 : 1;
    return 0;
}

// Every material of 3 to 5 men, in Gaviota's orientation: the side with more men (or with the
// stronger men) first.
constexpr int TableCount = 145;

struct CatalogBuild {
    std::array<TbMaterial, TableCount> tables;
    int count;
};

constexpr CatalogBuild BuildCatalog() {
    // One side's men as counts by kind, every combination of at most MaxMen men.
    std::array<std::array<int, Kinds>, 56> sides{};
    int n_sides = 0;
    for (int code = 0; code < 1 << (2 * Kinds); ++code) {
        std::array<int, Kinds> c{};
        int men = 0;
        for (int k = 0; k < Kinds; ++k)
            men += c[k] = (code >> (2 * k)) & 3;
        if (men <= MaxMen) sides[n_sides++] = c;
    }
    CatalogBuild out{};
    for (int a = 0; a < n_sides; ++a)
        for (int b = 0; b < n_sides; ++b) {
            TbMaterial m{};
            for (int k = 0; k < Kinds; ++k)
                m.n[k] = sides[a][k], m.n[Kinds + k] = sides[b][k];
            int first = MenOf(m, 0), second = MenOf(m, 1);
            if (first + second == 0 || first + second > MaxMen || second > first) continue;
            if (first == second && CompareSides(m.n, m.n + Kinds) > 0) continue;
            if (out.count < TableCount) out.tables[out.count] = m;
            ++out.count;
        }
    return out;
}

constexpr CatalogBuild Built = BuildCatalog();
static_assert(Built.count == TableCount, "3 to 5 men make 145 materials");
constexpr std::array<TbMaterial, TableCount> Catalog = Built.tables;

constexpr uint32_t PackCounts(const int *counts, bool swap) {
    uint32_t key = 0;
    for (int i = 0; i < 2 * Kinds; ++i)
        key |= uint32_t(counts[swap ? (i + Kinds) % (2 * Kinds) : i]) << (2 * i);
    return key;
}

// Packed counters of both orientations with their signed table numbers, sorted for a binary search.
// A symmetric material keeps only its positive number.
struct KeyedTable {
    uint32_t key;
    int table;
};

constexpr int CountKeys() {
    int n = 0;
    for (const TbMaterial &m : Catalog)
        n += PackCounts(m.n, false) == PackCounts(m.n, true) ? 1 : 2;
    return n;
}

constexpr std::array<KeyedTable, CountKeys()> BuildKeys() {
    std::array<KeyedTable, CountKeys()> out{};
    int n = 0;
    for (int t = 0; t < TableCount; ++t) {
        uint32_t own = PackCounts(Catalog[t].n, false), swapped = PackCounts(Catalog[t].n, true);
        out[n++] = {own, t + 1};
        if (swapped != own) out[n++] = {swapped, -(t + 1)};
    }
    std::sort(out.begin(), out.end(),
              [](const KeyedTable &a, const KeyedTable &b) { return a.key < b.key; });
    return out;
}

constexpr auto Keys = BuildKeys();

// The men of a table in index order: the first side's by kind, then the second side's.
template <typename Visit> void ForEachMan(const TbMaterial &m, Visit visit) {
    int man = 0;
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < Kinds; ++kind)
            for (int i = 0; i < m.n[side * Kinds + kind]; ++i)
                visit(man++, side, kind, kind * 3 + i);
}

uint32_t EncodeIndex(const TbMaterial &m, const int *first, const int *second, int ep, int invert) {
    int flip = invert ? 56 : 0;
    // The pawn that has just made a double step stands in front of the en-passant square.
    int moved_side = -1, moved_square = -1;
    if (ep >= 0 && ep < 64) {
        int target = ep ^ flip;
        if (SquareRank(target) == 2) moved_side = 0, moved_square = target + 8;
        if (SquareRank(target) == 5) moved_side = 1, moved_square = target - 8;
    }
    uint32_t index = uint32_t(first[KingSlot] ^ flip) | (uint32_t(second[KingSlot] ^ flip) << 6);
    uint32_t marker = 0;
    ForEachMan(m, [&](int man, int side, int kind, int slot) {
        int sq = (side ? second : first)[slot] ^ flip;
        index |= uint32_t(sq) << (12 + 6 * man);
        if (kind == 0 && side == moved_side && sq == moved_square) marker = uint32_t(man + 1);
    });
    return index | (marker << 30);
}

template <int T> uint32_t CalcIndex(const int *first, const int *second, int ep, int invert) {
    return EncodeIndex(Catalog[T], first, second, ep, invert);
}

template <std::size_t... T>
constexpr std::array<PfnCalcIndex, sizeof...(T)> BuildIndexFunctions(std::index_sequence<T...>) {
    return {&CalcIndex<int(T)>...};
}

constexpr auto IndexFunctions = BuildIndexFunctions(std::make_index_sequence<TableCount>{});

bool ValidTable(int table) {
    return table >= 1 && table <= TableCount;
}

bool Registered[TableCount];

#if VELK_HAVE_GAVIOTA

std::string TableName(const TbMaterial &m) {
    static constexpr char Letters[] = "pnbrq";
    std::string name;
    for (int side = 0; side < 2; ++side) {
        name += 'k';
        for (int kind = Kinds - 1; kind >= 0; --kind)
            name.append(size_t(m.n[side * Kinds + kind]), Letters[kind]);
    }
    return name;
}

std::vector<std::string> SplitPaths(const char *paths) {
    std::vector<std::string> dirs;
    std::string dir;
    for (const char *c = paths ? paths : "";; ++c) {
        if (*c == ',' || *c == ';' || *c == '\0') {
            if (!dir.empty() && dir.size() < 1000) dirs.push_back(dir);
            dir.clear();
            if (*c == '\0') break;
        } else {
            dir += *c;
        }
    }
    return dirs;
}

std::string FilePath(const std::string &dir, const TbMaterial &m, int scheme) {
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path + TableName(m) + ".gtb.cp" + char('0' + scheme);
}

// A compressed file starts with a header whose 32-bit word at offset 32 is the end of its block
// offset table; the offsets that follow must rise and stay inside the file. Gaviota trusts these
// numbers, so a truncated or damaged header would make it read outside its buffers.
bool FileLooksSound(std::FILE *f, int scheme) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long size = std::ftell(f);
    if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
    if (scheme == 0) return true;
    auto word = [f](uint32_t *out) {
        unsigned char b[4];
        if (std::fread(b, 1, 4, f) != 4) return false;
        *out = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
               (uint32_t(b[3]) << 24);
        return true;
    };
    constexpr long OffsetsStart = 40;
    uint32_t end = 0, unused = 0;
    if (std::fseek(f, 32, SEEK_SET) != 0 || !word(&end) || !word(&unused)) return false;
    if (end < OffsetsStart + 4 || end > uint32_t(size) || (end - OffsetsStart) % 4 != 0)
        return false;
    uint32_t previous = end;
    for (long at = OffsetsStart; at < long(end); at += 4) {
        uint32_t offset = 0;
        if (!word(&offset) || offset < previous || offset > uint32_t(size)) return false;
        previous = offset;
    }
    return true;
}

enum class FileState { Missing, Sound, Damaged };

// Gaviota opens the first copy it finds along the directories, so that copy decides.
FileState FindTable(const std::vector<std::string> &dirs, const TbMaterial &m, int scheme,
                    std::string *where) {
    for (const std::string &dir : dirs) {
        *where = FilePath(dir, m, scheme);
        std::FILE *f = std::fopen(where->c_str(), "rb");
        if (!f) continue;
        bool sound = FileLooksSound(f, scheme);
        std::fclose(f);
        return sound ? FileState::Sound : FileState::Damaged;
    }
    return FileState::Missing;
}

const char **GaviotaPaths = nullptr;
bool GaviotaReady = false;
bool CacheReady = false;

void ReleaseGaviota() {
    if (CacheReady) tbcache_done();
    if (GaviotaReady) tb_done();
    if (GaviotaPaths) tbpaths_done(GaviotaPaths);
    GaviotaPaths = nullptr;
    GaviotaReady = CacheReady = false;
}

// The value convention from Gaviota's result and its distance in plies.
int ValueFromGaviota(unsigned info, unsigned plies, int stm) {
    if (info == tb_DRAW) return 0;
    if (info != tb_WMATE && info != tb_BMATE) return TbNoValue;
    bool stm_wins = (info == tb_WMATE) == (stm == 0);
    if (stm_wins) {
        int moves = int(plies + 1) / 2;
        return moves < 2 ? TbNoValue : 32768 - moves;
    }
    int moves = int(plies) / 2;
    return moves > 32765 ? TbNoValue : moves - 32766;
}

bool ProbeGaviota(const TbPosition &pos, int stm, unsigned *info, unsigned *plies) {
    unsigned squares[2][6];
    unsigned char pieces[2][6];
    int used[2] = {0, 0};
    for (int i = 0; i < pos.count; ++i) {
        int s = pos.side[i];
        squares[s][used[s]] = unsigned(pos.square[i]);
        pieces[s][used[s]] = static_cast<unsigned char>(pos.kind[i]);
        ++used[s];
    }
    for (int s = 0; s < 2; ++s) {
        squares[s][used[s]] = tb_NOSQUARE;
        pieces[s][used[s]] = tb_NOPIECE;
    }
    unsigned ep =
        pos.en_passant == TbNoEnPassant ? unsigned(tb_NOSQUARE) : unsigned(pos.en_passant);
    return tb_probe_hard(unsigned(stm), ep, tb_NOCASTLE, squares[0], squares[1], pieces[0],
                         pieces[1], info, plies) != 0;
}

// One probe per side to move on a fixed placement reads the first blocks of the file.
bool TableAnswers(int table) {
    const TbMaterial &m = Catalog[table - 1];
    static constexpr int ManSquares[MaxMen] = {d4, e5, f6};
    TbPosition pos{};
    pos.count = 2;
    pos.square[0] = a1, pos.kind[0] = King, pos.side[0] = 0;
    pos.square[1] = h8, pos.kind[1] = King, pos.side[1] = 1;
    pos.en_passant = TbNoEnPassant;
    ForEachMan(m, [&](int man, int side, int kind, int) {
        pos.square[pos.count] = ManSquares[man];
        pos.kind[pos.count] = kind + Pawn;
        pos.side[pos.count] = side;
        ++pos.count;
    });
    unsigned info = 0, plies = 0;
    return ProbeGaviota(pos, 0, &info, &plies) && ProbeGaviota(pos, 1, &info, &plies);
}

#endif

} // namespace

int TbTableNumber(const int *counts) {
    for (int i = 0; i < 2 * Kinds; ++i)
        if (counts[i] < 0 || counts[i] > MaxMen) return 0;
    uint32_t key = PackCounts(counts, false);
    auto it = std::lower_bound(Keys.begin(), Keys.end(), key,
                               [](const KeyedTable &k, uint32_t wanted) { return k.key < wanted; });
    return it != Keys.end() && it->key == key ? it->table : 0;
}

int IDescFindFromCounters(const int *counts) {
    int t = TbTableNumber(counts);
    return t != 0 && Registered[std::abs(t) - 1] ? t : 0;
}

int FRegisteredFun(int table, int side) {
    return ValidTable(table) && (side == 0 || side == 1) && Registered[table - 1];
}

PfnCalcIndex PfnIndCalcFun(int table, int) {
    return ValidTable(table) ? IndexFunctions[table - 1] : nullptr;
}

bool TbDecodeIndex(int table, uint32_t index, TbPosition *out) {
    if (!ValidTable(table)) return false;
    const TbMaterial &m = Catalog[table - 1];
    int men = MenOf(m, 0) + MenOf(m, 1);
    if (men < 3 && (index & 0x3fffffffu) >> (12 + 6 * men)) return false;
    TbPosition pos{};
    pos.count = 2;
    pos.square[0] = int(index & 63), pos.kind[0] = King, pos.side[0] = 0;
    pos.square[1] = int((index >> 6) & 63), pos.kind[1] = King, pos.side[1] = 1;
    ForEachMan(m, [&](int man, int side, int kind, int) {
        pos.square[pos.count] = int((index >> (12 + 6 * man)) & 63);
        pos.kind[pos.count] = kind + Pawn;
        pos.side[pos.count] = side;
        ++pos.count;
    });
    BitBoard occupied = 0;
    for (int i = 0; i < pos.count; ++i) {
        BitBoard bit = BitBoard(1) << pos.square[i];
        if (occupied & bit) return false;
        occupied |= bit;
        if (pos.kind[i] == Pawn &&
            (SquareRank(pos.square[i]) == 0 || SquareRank(pos.square[i]) == 7))
            return false;
    }
    pos.en_passant = TbNoEnPassant;
    int marker = int(index >> 30);
    if (marker > men) return false;
    if (marker) {
        int i = marker + 1; // after the two kings
        int sq = pos.square[i];
        int target = pos.side[i] == 0 ? sq - 8 : sq + 8;
        int start = pos.side[i] == 0 ? sq - 16 : sq + 16;
        if (pos.kind[i] != Pawn || SquareRank(sq) != (pos.side[i] == 0 ? 3 : 4)) return false;
        if (occupied & ((BitBoard(1) << target) | (BitBoard(1) << start))) return false;
        pos.en_passant = target;
    }
    *out = pos;
    return true;
}

#if VELK_HAVE_GAVIOTA

int IInitializeTb(const char *paths) {
    ReleaseGaviota();
    std::fill(std::begin(Registered), std::end(Registered), false);
    std::vector<std::string> dirs = SplitPaths(paths);
    if (dirs.empty()) return 0;

    // Gaviota reads one compression scheme at a time: take the one with the most files, the
    // recommended scheme 4 on a tie.
    static constexpr int Schemes[] = {4, 1, 2, 3, 0};
    int scheme = -1, best = 0;
    std::string where;
    for (int s : Schemes) {
        int found = 0;
        for (const TbMaterial &m : Catalog)
            found += FindTable(dirs, m, s, &where) != FileState::Missing;
        if (found > best) best = found, scheme = s;
    }
    if (scheme < 0) return 0;

    bool any = false;
    for (int t = 0; t < TableCount; ++t) {
        FileState state = FindTable(dirs, Catalog[t], scheme, &where);
        if (state == FileState::Damaged)
            Print(0, "Tablebase file %s is damaged and is not used.\n", where.c_str());
        Registered[t] = state == FileState::Sound;
        any = any || Registered[t];
    }
    if (!any) return 0;

    GaviotaPaths = tbpaths_init();
    for (const std::string &dir : dirs)
        GaviotaPaths = tbpaths_add(GaviotaPaths, dir.c_str());
    tb_init(0, scheme, GaviotaPaths);
    GaviotaReady = tb_is_initialized() != 0;
    // Gaviota answers no probe without a cache; the real one replaces this small one.
    if (GaviotaReady && TB_CRC_CHECK) CacheReady = tbcache_init(CheckCacheSize, 0) != 0;
    int men = 0;
    for (int t = 0; t < TableCount; ++t) {
        if (Registered[t] && (!GaviotaReady || (TB_CRC_CHECK && !TableAnswers(t + 1)))) {
            if (GaviotaReady)
                Print(0, "Tablebase file %s cannot be read and is not used.\n",
                      TableName(Catalog[t]).c_str());
            Registered[t] = false;
        }
        if (Registered[t]) men = std::max(men, 2 + MenOf(Catalog[t], 0) + MenOf(Catalog[t], 1));
    }
    if (men == 0) ReleaseGaviota();
    return men;
}

int FTbSetCacheSize(void *buffer, unsigned long size) {
    std::free(buffer);
    if (!GaviotaReady) return 0;
    if (CacheReady) tbcache_done();
    CacheReady = tbcache_init(size, 0) != 0;
    return CacheReady;
}

int L_TbtProbeTable(int table, int side, uint32_t index) {
    TbPosition pos;
    if (!GaviotaReady || !FRegisteredFun(table, side) || !TbDecodeIndex(table, index, &pos))
        return TbNoValue;
    unsigned info = tb_UNKNOWN, plies = 0;
    if (!ProbeGaviota(pos, side, &info, &plies)) return TbNoValue;
    return ValueFromGaviota(info, plies, side);
}

#else

int IInitializeTb(const char *) {
    return 0;
}

int FTbSetCacheSize(void *buffer, unsigned long) {
    std::free(buffer);
    return 0;
}

int L_TbtProbeTable(int, int, uint32_t) {
    return TbNoValue;
}

#endif
