// Tablebase access layer: table numbering and the position index, en passant included.
#include "endgame/mytb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "board/types.h"

namespace {

// Counter layout: White's pawns, knights, bishops, rooks, queens, then Black's.
using Counts = std::array<int, 10>;

Counts Material(std::initializer_list<int> white, std::initializer_list<int> black) {
    Counts c{};
    for (int kind : white)
        ++c[kind - Pawn];
    for (int kind : black)
        ++c[5 + kind - Pawn];
    return c;
}

Counts Swapped(const Counts &c) {
    Counts s{};
    for (int i = 0; i < 10; ++i)
        s[i] = c[(i + 5) % 10];
    return s;
}

TEST(TbNumbering, StrongerSideFirstAndExchangedColoursNegative) {
    struct Case {
        Counts counts;
        bool positive;
    };
    const Case cases[] = {
        {Material({Rook}, {}), true},
        {Material({}, {Rook}), false},
        {Material({Queen}, {Rook}), true},
        {Material({Rook}, {Queen}), false},
        {Material({Knight}, {Pawn}), true},
        {Material({Pawn}, {Knight}), false},
        {Material({Pawn}, {Pawn, Pawn}), false},
        {Material({Pawn}, {Pawn}), true},
        {Material({Bishop, Knight}, {}), true},
    };
    for (const Case &c : cases) {
        int t = TbTableNumber(c.counts.data());
        ASSERT_NE(t, 0);
        EXPECT_EQ(t > 0, c.positive);
        int swapped = TbTableNumber(Swapped(c.counts).data());
        if (c.counts == Swapped(c.counts)) {
            EXPECT_EQ(swapped, t);
        } else {
            EXPECT_EQ(swapped, -t);
        }
    }
}

TEST(TbNumbering, EveryMaterialOfThreeToFiveMenHasItsOwnTable) {
    std::set<int> seen;
    int materials = 0;
    for (int code = 0; code < 1 << 20; ++code) {
        Counts c{};
        int men = 0;
        for (int i = 0; i < 10; ++i)
            men += c[i] = (code >> (2 * i)) & 3;
        int t = TbTableNumber(c.data());
        if (men == 0 || men > 3) {
            EXPECT_EQ(t, 0);
            continue;
        }
        ASSERT_NE(t, 0);
        ++materials;
        seen.insert(std::abs(t));
    }
    EXPECT_EQ(materials, 5 * 2 + 15 * 2 + 25 + 35 * 2 + 75 * 2);
    EXPECT_EQ(seen.size(), 145u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 145);
    Counts too_many = Material({Queen, Queen, Queen, Queen}, {});
    EXPECT_EQ(TbTableNumber(too_many.data()), 0);
}

TEST(TbNumbering, NothingRegisteredWithoutTables) {
    EXPECT_EQ(IInitializeTb(""), 0);
    EXPECT_EQ(IInitializeTb("/nonexistent-velk-dir;,"), 0);
    Counts krk = Material({Rook}, {});
    EXPECT_EQ(IDescFindFromCounters(krk.data()), 0);
    int t = TbTableNumber(krk.data());
    EXPECT_EQ(FRegisteredFun(t, 0), 0);
    EXPECT_EQ(L_TbtProbeTable(t, 0, 0), TbNoValue);
}

// Square lists in the slot layout of the probe: three slots per kind, the king in slot 15.
struct Lists {
    int side[2][16] = {};
};

struct Man {
    int side, kind, square;
};

// Fills the lists from the men of a placement (kings first), in the table's orientation.
Lists MakeLists(const std::vector<Man> &men) {
    Lists l;
    int used[2][5] = {};
    for (const Man &m : men) {
        if (m.kind == King)
            l.side[m.side][15] = m.square;
        else
            l.side[m.side][(m.kind - Pawn) * 3 + used[m.side][m.kind - Pawn]++] = m.square;
    }
    return l;
}

// Random placements of the material, pawns off the back ranks; every other placement with
// a double-stepped pawn of the side not to move (side is the table side to move).
struct Placement {
    std::vector<Man> men; // kings first, then the table order
    int ep = TbNoEnPassant;
};

Placement RandomPlacement(const Counts &c, int stm, std::mt19937 &rng) {
    Placement pl;
    std::set<int> used;
    auto take = [&](int lo, int hi) {
        std::uniform_int_distribution<int> d(lo, hi);
        int sq;
        do
            sq = d(rng);
        while (used.count(sq));
        used.insert(sq);
        return sq;
    };
    pl.men.push_back({0, King, take(0, 63)});
    pl.men.push_back({1, King, take(0, 63)});
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < 5; ++kind)
            for (int i = 0; i < c[side * 5 + kind]; ++i)
                pl.men.push_back({side, Pawn + kind, kind == 0 ? take(8, 55) : take(0, 63)});
    // Give the side not to move a pawn that has just made its double step, when it has one.
    int mover = stm ^ 1;
    for (Man &m : pl.men) {
        if (m.side != mover || m.kind != Pawn || rng() % 2) continue;
        int sq =
            mover == 0 ? MakeSquare(SquareFile(m.square), 3) : MakeSquare(SquareFile(m.square), 4);
        int target = mover == 0 ? sq - 8 : sq + 8, start = mover == 0 ? sq - 16 : sq + 16;
        if (sq != m.square && used.count(sq)) break;
        if (used.count(target) || used.count(start)) break;
        used.erase(m.square);
        m.square = sq;
        used.insert(sq);
        pl.ep = target;
        break;
    }
    return pl;
}

// Four- and five-men positions, in either colour orientation, come back unchanged from their index.
TEST(TbIndex, CarriesTheWholePositionEnPassantIncluded) {
    const Counts materials[] = {
        Material({Pawn}, {Pawn}),         Material({Pawn, Pawn}, {Pawn}),
        Material({Queen}, {Rook}),        Material({Rook, Pawn}, {Pawn}),
        Material({Pawn, Pawn, Pawn}, {}), Material({Bishop, Knight}, {Pawn}),
        Material({Pawn}, {Pawn, Pawn}),   Material({Knight}, {Knight, Pawn}),
    };
    std::mt19937 rng(7);
    int with_ep = 0;
    for (const Counts &actual : materials) {
        int t = TbTableNumber(actual.data());
        ASSERT_NE(t, 0);
        bool invert = t < 0;
        t = std::abs(t);
        // The table's first side is Black when the colours are exchanged.
        Counts table = invert ? Swapped(actual) : actual;
        for (int n = 0; n < 300; ++n) {
            int stm = int(rng() % 2);
            Placement pl = RandomPlacement(table, stm, rng);
            // The lists as the probe builds them from the real board: mirrored when inverted.
            std::vector<Man> real = pl.men;
            for (Man &m : real)
                m.square ^= invert ? 56 : 0;
            Lists lists = MakeLists(real);
            int ep = pl.ep == TbNoEnPassant ? TbNoEnPassant : (pl.ep ^ (invert ? 56 : 0));
            PfnCalcIndex index_of = PfnIndCalcFun(t, stm);
            ASSERT_NE(index_of, nullptr);
            uint32_t index = index_of(lists.side[0], lists.side[1], ep, invert);

            TbPosition pos;
            ASSERT_TRUE(TbDecodeIndex(t, index, &pos));
            ASSERT_EQ(pos.count, int(pl.men.size()));
            for (int i = 0; i < pos.count; ++i) {
                EXPECT_EQ(pos.square[i], pl.men[i].square);
                EXPECT_EQ(pos.kind[i], pl.men[i].kind);
                EXPECT_EQ(pos.side[i], pl.men[i].side);
            }
            EXPECT_EQ(pos.en_passant, pl.ep);
            with_ep += pl.ep != TbNoEnPassant;
            if (pl.ep != TbNoEnPassant) {
                uint32_t without = index_of(lists.side[0], lists.side[1], TbNoEnPassant, invert);
                EXPECT_NE(without, index);
                EXPECT_TRUE(TbDecodeIndex(t, without, &pos));
                EXPECT_EQ(pos.en_passant, TbNoEnPassant);
            }
        }
    }
    EXPECT_GT(with_ep, 100);
}

TEST(TbIndex, NamesTheDoubleSteppedPawn) {
    // White: Ke1, pawns d2, e5; Black: Ke8, pawn d5 after d7-d5; White to move, en passant on d6.
    Counts c = Material({Pawn, Pawn}, {Pawn});
    int t = TbTableNumber(c.data());
    ASSERT_GT(t, 0);
    Lists l =
        MakeLists({{0, King, e1}, {0, Pawn, d2}, {0, Pawn, e5}, {1, King, e8}, {1, Pawn, d5}});
    uint32_t index = PfnIndCalcFun(t, 0)(l.side[0], l.side[1], d6, 0);
    EXPECT_EQ(index >> 30, 3u); // the third man, Black's pawn
    EXPECT_EQ(index & 0x3fffffff, uint32_t(e1 | e8 << 6 | d2 << 12 | e5 << 18 | d5 << 24));
    // The same position seen from the other side: the lists exchanged and mirrored.
    Counts swapped = Swapped(c);
    int ts = TbTableNumber(swapped.data());
    EXPECT_EQ(ts, -t);
    Lists m = MakeLists({{1, King, e1 ^ 56},
                         {1, Pawn, d2 ^ 56},
                         {1, Pawn, e5 ^ 56},
                         {0, King, e8 ^ 56},
                         {0, Pawn, d5 ^ 56}});
    EXPECT_EQ(PfnIndCalcFun(t, 0)(m.side[1], m.side[0], d6 ^ 56, 1), index);
    // An en-passant square without a pawn in front of it is left out.
    EXPECT_EQ(PfnIndCalcFun(t, 0)(l.side[0], l.side[1], a6, 0) >> 30, 0u);
}

TEST(TbIndex, RejectsIndicesThatDescribeNoPlacement) {
    Counts c = Material({Pawn}, {Pawn});
    int t = TbTableNumber(c.data());
    TbPosition pos;
    EXPECT_FALSE(TbDecodeIndex(t, e1 | e1 << 6 | e2 << 12 | d7 << 18, &pos)); // two men on e1
    EXPECT_FALSE(
        TbDecodeIndex(t, e1 | e8 << 6 | e1 << 12 | d7 << 18, &pos)); // pawn on the first rank
    EXPECT_FALSE(TbDecodeIndex(t, e1 | e8 << 6 | e4 << 12 | d7 << 18 | 2u << 30,
                               &pos)); // d7 made no double step
    EXPECT_TRUE(TbDecodeIndex(t, e1 | e8 << 6 | e2 << 12 | d5 << 18 | 2u << 30, &pos));
    EXPECT_EQ(pos.en_passant, d6);
    EXPECT_FALSE(TbDecodeIndex(0, 0, &pos));
    EXPECT_FALSE(TbDecodeIndex(146, 0, &pos));
    Counts krk = Material({Rook}, {});
    EXPECT_FALSE(TbDecodeIndex(TbTableNumber(krk.data()), e1 | e8 << 6 | a1 << 12 | 1u << 20,
                               &pos)); // stray bits
}

} // namespace
