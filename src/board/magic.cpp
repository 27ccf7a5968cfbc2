/*
 * Precomputes rook and bishop attacks for each square and each set of relevant blockers, so that a
 * lookup is a mask, a multiplication, a shift and an array read. InitMagic runs FillTable once per
 * piece type; it derives masks and offsets, walks the rays for each blocker set and stores the
 * result at the index the magic number gives. The walks use the shift masks of board/inline.h,
 * which must be filled first, and the lookups in board/magic.h depend on InitMagic having run.
 */
#include "board/magic.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "board/inline.h"

// Found by tools/build/find_magics.cpp; the first two rows of each table are fixed.
alignas(64) const uint64_t rook_magics[64] = {
    0x0a8002c000108020ULL, 0x06c00049b0002001ULL, 0x0280100020008008ULL, 0x0900042100100008ULL,
    0x0200041008020020ULL, 0x0100010004000802ULL, 0x8880020001000080ULL, 0x0200020400208051ULL,
    0x8023800020844008ULL, 0x0401002080400110ULL, 0x1000808020001000ULL, 0x400200100a004220ULL,
    0x0041000801001204ULL, 0x8080800400020080ULL, 0x6214004402301108ULL, 0x0010800041000080ULL,
    0x2200248000400080ULL, 0x0290024000402010ULL, 0x0200110041002000ULL, 0x4010210008100104ULL,
    0x0000818008002401ULL, 0x4000808002000400ULL, 0x4d10840082100801ULL, 0x0000020004209049ULL,
    0x3000800080204000ULL, 0xd020004040003000ULL, 0x2000200480100180ULL, 0x0300080080801000ULL,
    0x0002000600201008ULL, 0x1202c00801209004ULL, 0x0840410400102228ULL, 0x8800106200011084ULL,
    0x0280804000800030ULL, 0x1001004082002a00ULL, 0x0000200101004010ULL, 0x0208800800801002ULL,
    0x0000040080800801ULL, 0x0024000480800200ULL, 0x4001000401000200ULL, 0x0840800040800100ULL,
    0x0044400030828000ULL, 0x2900500020004000ULL, 0x0010408200120020ULL, 0x1406000820420010ULL,
    0x02020084100a0020ULL, 0x200c000402008080ULL, 0x0208020001008080ULL, 0x0700010080420004ULL,
    0x0100400080002080ULL, 0x0060201080400080ULL, 0x000b044020001100ULL, 0x2818000810028080ULL,
    0x4084000800048080ULL, 0x9854810200040080ULL, 0x8000800100020080ULL, 0x4018004120840200ULL,
    0x2052800100102445ULL, 0x6012010040108022ULL, 0x2050102000400901ULL, 0x0001001000042009ULL,
    0x0201000800100423ULL, 0xc006004804500142ULL, 0x8a00021950080084ULL, 0x0038090444003282ULL,
};
// Indexed by square. Two blocker sets of one square may share an index only if their attack sets
// are equal, because in FillTable the later store replaces the earlier.
alignas(64) const uint64_t bishop_magics[64] = {
    0x89a1121896040240ULL, 0x2004844802002010ULL, 0xa004480200400201ULL, 0x49044400801200c8ULL,
    0x8022121000804410ULL, 0x0002301008140002ULL, 0x2100480210900001ULL, 0x0001008090080208ULL,
    0x0014904408080041ULL, 0x0000020808090050ULL, 0x0115040144010010ULL, 0x004402209200a020ULL,
    0x0490084840000051ULL, 0x0110082444200040ULL, 0x10710403680a1009ULL, 0x0000425202101200ULL,
    0x1440022004018200ULL, 0x0211312024010440ULL, 0x0a8404c248018100ULL, 0x1448200404021040ULL,
    0xa104000a10220000ULL, 0x040303a200422200ULL, 0x0004000121011000ULL, 0x0049000084110108ULL,
    0x2008080620027000ULL, 0x4202200802083e00ULL, 0x01004806010a0c00ULL, 0xc424080100220140ULL,
    0x0309001105004009ULL, 0x0008102282008400ULL, 0x400112000c022100ULL, 0x02041080004c4400ULL,
    0x40d4442420202002ULL, 0x8b00a80405600480ULL, 0x0322008209100430ULL, 0x090c202020480080ULL,
    0x2c00410040040040ULL, 0x9002008100860058ULL, 0x2041820200140100ULL, 0x0004012840002404ULL,
    0x000c0c2114001802ULL, 0x0924110410800202ULL, 0x0060084410001a00ULL, 0x0000052015080800ULL,
    0x81030e2a0a002400ULL, 0x000450a091000200ULL, 0x00ca18022404a280ULL, 0x0018180102200040ULL,
    0x4002080402884240ULL, 0x0120308210300a40ULL, 0x00230203ea08028aULL, 0x0800088042020108ULL,
    0x0004112252440801ULL, 0x8400429082008000ULL, 0x0140042480860100ULL, 0x0230010a00860110ULL,
    0x0841004802482200ULL, 0x0010008200822020ULL, 0x0880480c20841000ULL, 0x0001000200840402ULL,
    0x0280000540050100ULL, 0x0801080461040100ULL, 0x0000400421820200ULL, 0x012ea86501060200ULL,
};

// clang-format off
const uint8_t rook_index_bits[64] = {
    12, 11, 11, 11, 11, 11, 11, 12,
    11, 10, 10, 10, 10, 10, 10, 11,
    11, 10, 10, 10, 10, 10, 10, 11,
    11, 10, 10, 10, 10, 10, 10, 11,
    11, 10, 10, 10, 10, 10, 10, 11,
    11, 10, 10, 10, 10, 10, 10, 11,
    11, 10, 10, 10, 10, 10, 10, 11,
    12, 11, 11, 11, 11, 11, 11, 12,
};
// Each entry must equal the number of squares in the blocker mask: a bishop on d4 has 9, so its
// block holds 512 entries.
const uint8_t bishop_index_bits[64] = {
    6, 5, 5, 5, 5, 5, 5, 6,
    5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 7, 7, 7, 7, 5, 5,
    5, 5, 7, 9, 9, 7, 5, 5,
    5, 5, 7, 9, 9, 7, 5, 5,
    5, 5, 7, 7, 7, 7, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5,
    6, 5, 5, 5, 5, 5, 5, 6,
};
// clang-format on

uint64_t rook_blocker_mask[64];
uint64_t bishop_blocker_mask[64];
uint64_t rook_table[RookTableSize];
uint64_t bishop_table[BishopTableSize];
// Halving loses nothing because each rook block has an even size; 98304 would not fit in 16 bits,
// 49152 does.
uint16_t rook_table_offsets[64];
uint16_t bishop_table_offsets[64];

namespace {
using Shift = BitBoard (*)(BitBoard);

// ShiftLeft raises the square number by one, so from d4 (27) this reaches 36, which is e5.
BitBoard UpLeft(BitBoard x) {
    return ShiftUp(ShiftLeft(x));
}
BitBoard UpRight(BitBoard x) {
    return ShiftUp(ShiftRight(x));
}
BitBoard DownLeft(BitBoard x) {
    return ShiftDown(ShiftLeft(x));
}
BitBoard DownRight(BitBoard x) {
    return ShiftDown(ShiftRight(x));
}

const Shift RookShifts[4] = {ShiftLeft, ShiftRight, ShiftUp, ShiftDown};
const Shift BishopShifts[4] = {UpLeft, UpRight, DownLeft, DownRight};

// Attack set of a slider on sq; each walk stops on the first blocker.
BitBoard SlideAttacks(int sq, BitBoard blockers, const Shift *shifts) {
    BitBoard set = 0;
    // A blocker joins the set before the step expression tests it, so it counts as attacked: a
    // rook on a1 with a blocker on a3 gets a2 and a3 on the file.
    for (int d = 0; d < 4; d++)
        for (BitBoard x = shifts[d](SetMask(sq)); x; x = (x & blockers) ? 0 : shifts[d](x))
            set |= x;
    return set;
}

// The ray squares but the last one of each direction.
BitBoard BlockerMask(int sq, const Shift *shifts) {
    BitBoard set = 0;
    // The condition looks one step ahead and so leaves out the last square, where a blocker
    // changes nothing because the slider reaches it anyway. A rook on a1 gets b1 to g1 and a2 to
    // a7, 12 squares.
    for (int d = 0; d < 4; d++)
        for (BitBoard x = shifts[d](SetMask(sq)); shifts[d](x); x = shifts[d](x))
            set |= x;
    return set;
}

// Unlike the standard assert, this also acts in builds with NDEBUG.
[[noreturn]] void MagicAssert(const char *what) {
    std::fprintf(stderr, "magic: assertion failed: %s\n", what);
    std::abort();
}

unsigned int FillTable(uint64_t *table, uint64_t *masks, uint16_t *offsets, const uint64_t *magics,
                       const uint8_t *bits, const Shift *shifts, bool halfOffsets) {
    unsigned int offset = 0;
    for (int sq = 0; sq < 64; sq++) {
        masks[sq] = BlockerMask(sq, shifts);
        offsets[sq] = uint16_t(halfOffsets ? offset / 2 : offset);
        BitBoard mask = masks[sq];
        unsigned int count = 1u << bits[sq];
        for (unsigned int i = 0; i < count; i++) {
            // Bit j of i selects the j-th square of the mask, counted from 0, so i runs through
            // every subset: for a rook on a1, i = 5 gives b1 and d1.
            BitBoard blockers = 0, rest = mask;
            for (unsigned int j = 0; rest; j++) {
                int s = Poplsb(&rest);
                if ((i >> j) & 1) blockers |= SetMask(s);
            }
            // Must stay the same formula as RookIndex and BishopIndex; blockers is already a
            // subset of the mask. With 12 bits the shift is 52 and the index lies in 0 to 4095.
            unsigned int idx = unsigned((blockers * magics[sq]) >> (64 - bits[sq]));
            table[offset + idx] = SlideAttacks(sq, blockers, shifts);
        }
        // Blocks lie back to back: the rook block of a1 fills 0 to 4095 and b1 starts at 4096,
        // stored as 2048.
        offset += count;
    }
    return offset;
}
} // namespace

void InitMagic() {
    // The bit counts give 4 * 4096 + 24 * 2048 + 36 * 1024 = 102400 entries; the total is compared
    // after the table is filled.
    if (FillTable(rook_table, rook_blocker_mask, rook_table_offsets, rook_magics, rook_index_bits,
                  RookShifts, true) != RookTableSize)
        MagicAssert("offset == 102400");
    if (FillTable(bishop_table, bishop_blocker_mask, bishop_table_offsets, bishop_magics,
                  bishop_index_bits, BishopShifts, false) != BishopTableSize)
        MagicAssert("offset == 5248");
}
