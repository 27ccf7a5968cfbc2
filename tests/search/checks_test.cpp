#include "search/checks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search_fixture.h"
#include "test_support.h"

using namespace search_test;

namespace {

// Every pseudo-legal move of p: the per-node check test agrees with IsCheckingMove.
int ExpectAgreement(Position *p, const std::string &where) {
    heap_t h = AllocateHeap();
    PLegalMoves(p, h);
    const BitBoard discovering = DiscoveringSquares(p);
    int checks = 0;
    for (unsigned int i = h->current_section->start; i < h->current_section->end; i++) {
        const move_t m = h->data[i];
        const bool expected = IsCheckingMove(p, m);
        EXPECT_EQ(GivesCheck(p, m, discovering), expected) << where << " move " << San(p, m);
        checks += expected;
    }
    FreeHeap(h);
    return checks;
}

struct IllegalCount {
    int illegal = 0; // pseudo-legal moves that leave the king attacked
    int claimed = 0; // of them, the ones SurelyIllegal names
};

// Every pseudo-legal move SurelyIllegal names leaves the king attacked once made.
void ExpectSoundClaims(Position *p, const std::string &where, IllegalCount *count) {
    heap_t h = AllocateHeap();
    PLegalMoves(p, h);
    const KingSafety ks = KingSafetyOf(p);
    for (unsigned int i = h->current_section->start; i < h->current_section->end; i++) {
        const move_t m = h->data[i];
        if ((m & CastleMoves) && !MayCastle(p, m)) continue;
        const bool claimed = SurelyIllegal(p, m, ks);
        const bool legal = TryMove(p, m);
        EXPECT_FALSE(claimed && legal) << where << " move " << San(p, m);
        count->illegal += !legal;
        count->claimed += claimed;
    }
    FreeHeap(h);
}

} // namespace

// Random walks from the perft positions (castling, en passant, promotions, pins) and positions
// built for discovered checks, double checks and a mover that stays on its own line.
TEST(GivesCheck, AgreesWithIsCheckingMove) {
    const char *const built[] = {
        "4k3/8/8/8/4N3/8/8/4R1K1 w - -",   // knight uncovers the rook
        "7k/8/5P2/8/3B4/8/8/6K1 w - -",    // pawn before the bishop
        "4k3/8/4B3/8/4R3/8/8/6K1 w - -",   // bishop uncovers, a second blocker stays
        "k7/8/8/3pP3/8/8/8/4K2Q w - d6",   // en passant on the queen's diagonal
        "4k3/8/8/8/8/8/4P3/4R1K1 w - -",   // a pawn pushed along the rook's file
        "3qk3/8/8/8/8/8/4B3/R3K2R w KQ -", // castling, bishop pinned against nothing
        "r3k2r/1P6/8/8/8/8/8/4K3 w kq -",  // promotions with captures
    };
    int checks = 0;
    for (const char *epd : built) {
        PositionPtr p = FromEPD(epd);
        ASSERT_NE(p, nullptr) << epd;
        checks += ExpectAgreement(p.get(), epd);
    }
    std::mt19937 rng(2026);
    int nodes = 0;
    for (const std::string &line : DataLines(TestData("perft.epd"))) {
        PositionPtr p = FromEPD(line.c_str());
        ASSERT_NE(p, nullptr) << line;
        for (int ply = 0; ply < 60; ply++) {
            checks += ExpectAgreement(p.get(), line + " after " + std::to_string(ply) + " plies");
            nodes++;
            const move_t m = RandomLegalMove(p.get(), rng);
            if (!m) break;
            DoMove(p.get(), m);
        }
    }
    EXPECT_GT(nodes, 500);
    EXPECT_GT(checks, 200);
}

// Random walks from the perft positions and positions with pins and checks: no legal move is
// named, and most illegal ones are.
TEST(SurelyIllegal, NamesOnlyIllegalMoves) {
    const char *const built[] = {
        "4k3/8/8/1b6/8/3N4/4K3/8 w - -",  // knight pinned on the diagonal, king beside a bishop
        "4k3/4r3/8/8/8/8/4R3/4K3 w - -",  // rook pinned on the file moves along it or off it
        "4k3/8/8/8/8/5n2/3P4/4K2R w K -", // knight check: only captures of it and king moves
        "4k3/8/8/8/1b6/8/3PN3/4K3 w - -", // bishop check: blocks, a pinned blocker
        "4k3/8/8/8/4r3/8/3n4/4K3 w - -",  // double check
        "r3k3/8/8/3pP3/8/8/8/4K3 w q d6", // en passant
        "8/8/8/KPp4r/8/8/8/4k3 w - c6",   // en passant that would open the fifth rank
    };
    IllegalCount count;
    for (const char *epd : built) {
        PositionPtr p = FromEPD(epd);
        ASSERT_NE(p, nullptr) << epd;
        ExpectSoundClaims(p.get(), epd, &count);
    }
    std::mt19937 rng(2027);
    for (const std::string &line : DataLines(TestData("perft.epd"))) {
        PositionPtr p = FromEPD(line.c_str());
        ASSERT_NE(p, nullptr) << line;
        for (int ply = 0; ply < 60; ply++) {
            ExpectSoundClaims(p.get(), line + " after " + std::to_string(ply) + " plies", &count);
            const move_t m = RandomLegalMove(p.get(), rng);
            if (!m) break;
            DoMove(p.get(), m);
        }
    }
    EXPECT_GT(count.illegal, 300);
    EXPECT_GT(count.claimed * 4, count.illegal * 3) << "most illegal moves are named";
}
