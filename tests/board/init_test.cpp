/*
 * Checks the precomputed board tables: magic slider attacks, lines between squares, pawn and
 * region masks, and distances, along with the bitboard printing. Slider lookups are compared with
 * attacks walked square by square, which use none of the magic tables. The other tables are
 * compared with hand-written square sets, mostly at edges and corners, where a wrong shift would
 * show first.
 */
#include "board/init.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/magic.h"

namespace {

BitBoard Squares(std::initializer_list<int> squares) {
    BitBoard set = 0;
    for (int s : squares)
        set |= SetMask(s);
    return set;
}

// Slider attacks by walking the board square by square, the oracle for the magic tables.
BitBoard Walk(int sq, BitBoard occupied, bool diagonal) {
    static const int rook[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int bishop[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*dirs)[2] = diagonal ? bishop : rook;
    BitBoard set = 0;
    for (int d = 0; d < 4; d++) {
        // Starts one step away from sq, so a piece on sq itself neither blocks nor appears in the
        // result.
        for (int f = SquareFile(sq) + dirs[d][0], r = SquareRank(sq) + dirs[d][1];
             f >= 0 && f < 8 && r >= 0 && r < 8; f += dirs[d][0], r += dirs[d][1]) {
            set |= SetMask(MakeSquare(f, r));
            // The blocker's square was added before stopping: the first piece met is attacked
            // whatever its colour, and those behind it are not.
            if (occupied & SetMask(MakeSquare(f, r))) break;
        }
    }
    return set;
}

TEST(Magic, LookupsMatchWalkedAttacksForRandomOccupancies) {
    // The fixed seed yields the same occupancies on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int sq = 0; sq < 64; sq++) {
        for (int i = 0; i < 3000; i++) {
            // Combining two random words leaves each square occupied with a chance of 1 in 4,
            // about 16 pieces. Each third board takes another word, for about 8, so that longer
            // rays are tried too.
            BitBoard occupied = rng() & rng();
            if (i % 3 == 0) occupied &= rng();
            ASSERT_EQ(RookAttacks(sq, occupied), Walk(sq, occupied, false)) << sq;
            ASSERT_EQ(BishopAttacks(sq, occupied), Walk(sq, occupied, true)) << sq;
        }
        EXPECT_EQ(RookAttacks(sq, 0), RookEPM[sq]);
        EXPECT_EQ(BishopAttacks(sq, 0), BishopEPM[sq]);
        EXPECT_EQ(rook_index_bits[sq], Popcount(rook_blocker_mask[sq]));
        EXPECT_EQ(bishop_index_bits[sq], Popcount(bishop_blocker_mask[sq]));
    }
}

TEST(Magic, TableLayoutAndFixedRows) {
    EXPECT_EQ(rook_table_offsets[h8], 49152);
    // Rook offsets count in steps of two entries, hence the doubling. A corner rook has 12 index
    // bits, so the last block ends at 98304 + 4096 = 102400, exactly the table size. Bishop
    // offsets count single entries.
    EXPECT_EQ(2u * rook_table_offsets[h8] + (1u << rook_index_bits[h8]), RookTableSize);
    EXPECT_EQ(bishop_table_offsets[h8] + (1u << bishop_index_bits[h8]), BishopTableSize);
    // Pins the exact multipliers, so other magics would fail here even if they gave correct
    // attacks.
    EXPECT_EQ(rook_magics[a1], 0x0a8002c000108020ULL);
    EXPECT_EQ(rook_magics[b1], 0x06c00049b0002001ULL);
    EXPECT_EQ(bishop_magics[a1], 0x89a1121896040240ULL);
    EXPECT_EQ(bishop_magics[b1], 0x2004844802002010ULL);
    // a8 and h1 are left out: a piece on the last square of a ray cannot shorten it, so it need
    // not enlarge the index.
    EXPECT_EQ(rook_blocker_mask[a1], Squares({b1, c1, d1, e1, f1, g1, a2, a3, a4, a5, a6, a7}));
}

TEST(Magic, SliderCases) {
    BitBoard rank1 = Squares({b1, c1, d1, e1, f1, g1, h1});
    BitBoard fileA = Squares({a2, a3, a4, a5, a6, a7, a8});
    EXPECT_EQ(RookAttacks(a1, 0), rank1 | fileA);
    EXPECT_EQ(RookAttacks(a1, Squares({a1, a3, c1})), Squares({b1, c1, a2, a3}));
    BitBoard b = BishopAttacks(d4, Squares({f6}));
    EXPECT_TRUE(b & SetMask(e5));
    EXPECT_TRUE(b & SetMask(f6));
    EXPECT_FALSE(b & SetMask(g7));
}

TEST(Geometry, LinesBetweenAndBeyond) {
    // Ray holds the squares past the second one as seen from the first, InterPath those strictly
    // between. Both are empty for squares not on a common line, such as a1 and c2.
    EXPECT_EQ(Ray[e1][e4], Squares({e5, e6, e7, e8}));
    EXPECT_EQ(InterPath[a1][d4], Squares({b2, c3}));
    EXPECT_EQ(Ray[a1][c2], 0u);
    EXPECT_EQ(InterPath[a1][c2], 0u);
    EXPECT_EQ(InterPath[a1][b2], 0u);
    EXPECT_EQ(Ray[a1][h8], 0u);
    EXPECT_EQ(NextSQ[a1][b2], c3);
    EXPECT_EQ(NextSQ[a1][h8], -1);
    EXPECT_EQ(NextSQ[a1][c2], -1);
    EXPECT_EQ(NextSQ[h8][g7], f6);
    EXPECT_EQ(NextSQ[e4][e4], -1);
    // The index holds the rank in the high hex digit and the file in the low one. 0x77 is file 7
    // on rank 7, whereas 0x08 would be file 8, off the board.
    EXPECT_EQ(conv[0x77], h8);
    EXPECT_EQ(conv[0x08], 127);
    // NextSQ agrees with Ray everywhere: the next square beyond b is the lowest/highest of the ray.
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            BitBoard beyond = Ray[a][b];
            int next = NextSQ[a][b];
            if (!beyond) {
                ASSERT_EQ(next, -1) << a << " " << b;
            } else {
                ASSERT_NE(next, -1) << a << " " << b;
                ASSERT_TRUE(beyond & SetMask(next));
                ASSERT_EQ(KingDist(b, next), 1);
                // Going one square further adds just b to the path, which ties the two tables
                // together: from a1 through b2 to c3 the path is b2.
                ASSERT_EQ(InterPath[a][next], InterPath[a][b] | SetMask(b));
            }
        }
}

TEST(Geometry, EmptyBoardAttacks) {
    EXPECT_EQ(KnightEPM[a1], Squares({b3, c2}));
    EXPECT_EQ(KingEPM[h8], Squares({g8, g7, h7}));
    EXPECT_EQ(WPawnEPM[a2], Squares({b3}));
    EXPECT_EQ(BPawnEPM[e7], Squares({d6, f6}));
    EXPECT_EQ(WPawnEPM[e8], 0u);
    EXPECT_EQ(BPawnEPM[e1], 0u);
    EXPECT_EQ(QueenEPM[d4], RookEPM[d4] | BishopEPM[d4]);
    EXPECT_EQ(Popcount(QueenEPM[d4]), 27);
}

TEST(Geometry, PawnStructureMasks) {
    EXPECT_EQ(ConnectedMask[a1], Squares({b1, b2}));
    EXPECT_EQ(ConnectedMask[d4], Squares({e3, e4, e5}));
    EXPECT_EQ(ConnectedMask[a2], Squares({b2, b3}));
    EXPECT_EQ(ConnectedMask[a7], Squares({b6, b7}));
    // The mask looks only towards the next higher file, so it is empty on the h-file.
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(ConnectedMask[MakeSquare(7, r)], 0u);
    EXPECT_EQ(ForwardRayW[e6], Squares({e7, e8}));
    EXPECT_EQ(ForwardRayB[e3], Squares({e2, e1}));
    EXPECT_EQ(PassedMaskW[a6], Squares({a7, a8, b7, b8}));
    EXPECT_EQ(OutpostMaskB[h3], Squares({g2, g1}));
    EXPECT_EQ(WPawnBackwardMask[b2], Squares({a1, a2, c1, c2}));
    EXPECT_EQ(BPawnBackwardMask[h7], Squares({g7, g8}));
    EXPECT_EQ(IsoMask[0], FileMask[1]);
    EXPECT_EQ(IsoMask[4], FileMask[3] | FileMask[5]);
}

TEST(Geometry, RegionMasks) {
    BitBoard ranks2to8 = ~RankMask[0];
    EXPECT_EQ(KingSquareW[e2], ranks2to8);
    EXPECT_EQ(KingSquareB[h8], ~0ULL);
    // A pawn on a7 has one rank to go, so the region spans one file to the side. From e2 the width
    // covers all files and only the rank behind drops out.
    EXPECT_EQ(KingSquareW[a7], Squares({a8, b8, a7, b7}));
    // The Far masks skip the neighbouring file, so g is missing here; LeftOf and RightOf include
    // it.
    EXPECT_EQ(FarLeftOf[7],
              FileMask[0] | FileMask[1] | FileMask[2] | FileMask[3] | FileMask[4] | FileMask[5]);
    EXPECT_EQ(FarRightOf[6], 0u);
    EXPECT_EQ(FarRightOf[7], 0u);
    EXPECT_EQ(LeftOf[0], 0u);
    EXPECT_EQ(RightOf[6], FileMask[7]);
    EXPECT_EQ(EdgeMask, 0xff818181818181ffULL);
    EXPECT_EQ(WhiteSquaresMask & SetMask(b1), SetMask(b1));
    EXPECT_EQ(BlackSquaresMask & SetMask(a1), SetMask(a1));
    EXPECT_EQ(SeventhRank[Black], RankMask[1]);
    EXPECT_EQ(EighthRank[White], RankMask[7]);
    EXPECT_EQ(ThirdRank[Black], RankMask[5]);
    EXPECT_EQ(CornerMaskH8, Squares({g7, h7, g8, h8}));
    EXPECT_EQ(KingSideMask | QueenSideMask, ~0ULL);
    EXPECT_EQ(NotAFileMask, ShiftLeftMask);
    EXPECT_EQ(ShiftUpMask, 0xffffffffffffff00ULL);
}

TEST(Geometry, Distances) {
    EXPECT_EQ(KingDist(a1, h8), 7);
    EXPECT_EQ(KingDist(e4, f6), 2);
    EXPECT_EQ(EdgeDist(a1), 0);
    EXPECT_EQ(EdgeDist(h8), 0);
    EXPECT_EQ(EdgeDist(d4), 3);
    // a4 lies on the edge and still gives 3: the values fit the greater of the file and rank
    // distances to the edge, that is, king steps to the nearest corner.
    EXPECT_EQ(EdgeDist(a4), 3);
    EXPECT_EQ(EdgeDist(b2), 1);
}

TEST(Geometry, PrintsBitBoards) {
    testing::internal::CaptureStdout();
    PrintBitBoard(Squares({a1, h8}));
    Print2BitBoards(Squares({a8}), Squares({h1}));
    std::string out = testing::internal::GetCapturedStdout();
    // Rank 8 is printed first with the a-file on the left, so h8 ends the first line and a1 begins
    // the last.
    std::string expected =
        ".......*\n........\n........\n........\n........\n........\n........\n*.......\n"
        "*.......   ........\n........   ........\n........   ........\n........   ........\n"
        "........   ........\n........   ........\n........   ........\n........   .......*\n";
    EXPECT_EQ(out, expected);
}

} // namespace
