// Finds magic multipliers for the slider tables (index width = popcount of the blocker mask).
// Not part of the build: g++ -O2 -std=c++20 tools/build/find_magics.cpp -o /tmp/find_magics &&
// /tmp/find_magics The first two rows of each table are fixed; they are checked, not searched.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Squares reached along four rays from sq. With full set, each ray ends on its first blocker, that
// square included; otherwise blockers are ignored and the last square before the edge is left out,
// because a piece there cannot change the attacks. A rook on square 0 thus gets 1 to 6 and 8 to 48
// in eights: 12 mask bits.
static uint64_t Walk(int sq, uint64_t blockers, const int (*dirs)[2], bool full) {
    uint64_t set = 0;
    for (int d = 0; d < 4; d++) {
        int f = sq % 8 + dirs[d][0], r = sq / 8 + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            int nf = f + dirs[d][0], nr = r + dirs[d][1];
            bool last = !(nf >= 0 && nf < 8 && nr >= 0 && nr < 8);
            if (full || !last) set |= uint64_t(1) << (r * 8 + f);
            if (full && (blockers >> (r * 8 + f) & 1)) break;
            f = nf;
            r = nr;
        }
    }
    return set;
}

static const int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
static const int BishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Two blocker sets may share an index as long as their attacks are equal; only a clash of
// different attacks rejects the magic. The index is the top bits of the product, so 12 bits means
// a shift by 52.
static bool Valid(uint64_t magic, const std::vector<uint64_t> &occ,
                  const std::vector<uint64_t> &att, int bits) {
    std::vector<uint64_t> used(size_t(1) << bits, 0);
    std::vector<bool> set(size_t(1) << bits, false);
    for (size_t i = 0; i < occ.size(); i++) {
        size_t idx = (occ[i] * magic) >> (64 - bits);
        if (!set[idx]) {
            set[idx] = true;
            used[idx] = att[i];
        } else if (used[idx] != att[i]) {
            return false;
        }
    }
    return true;
}

// The constant seed makes every run print the same numbers.
static void Table(const char *name, const int (*dirs)[2], const uint64_t fixed[2]) {
    std::mt19937_64 rng(20240601);
    std::printf("const uint64_t %s[64] = {\n", name);
    for (int sq = 0; sq < 64; sq++) {
        uint64_t mask = Walk(sq, 0, dirs, false);
        int bits = std::popcount(mask);
        std::vector<uint64_t> occ, att;
        uint64_t sub = 0;
        do { // every subset of the mask
            occ.push_back(sub);
            att.push_back(Walk(sq, sub, dirs, true));
            // Subtracting the mask steps to the next subset: for mask 101 the order is 000, 001,
            // 100, 101, then 000 again, which ends the loop.
            sub = (sub - mask) & mask;
        } while (sub);
        uint64_t magic;
        if (sq < 2) {
            magic = fixed[sq];
            if (!Valid(magic, occ, att, bits))
                std::fprintf(stderr, "%s: fixed row %d invalid\n", name, sq);
        } else {
            do {
                // Anding three draws leaves each bit set one time in eight, giving sparse
                // candidates. The popcount test is cheap and runs first, sparing most poor ones
                // the pass over all subsets.
                magic = rng() & rng() & rng();
            } while (std::popcount((mask * magic) >> 56) < 6 || !Valid(magic, occ, att, bits));
        }
        std::printf("    0x%016llxULL,%s", (unsigned long long)magic, sq % 4 == 3 ? "\n" : "");
    }
    std::printf("};\n");
}

int main() {
    const uint64_t rook[2] = {0x0a8002c000108020ULL, 0x06c00049b0002001ULL};
    const uint64_t bishop[2] = {0x89a1121896040240ULL, 0x2004844802002010ULL};
    Table("rook_magics", RookDirs, rook);
    Table("bishop_magics", BishopDirs, bishop);
}
