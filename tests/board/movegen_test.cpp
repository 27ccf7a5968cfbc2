/*
 * Tests move generation by counting whole move trees, comparing move lists in their exact order
 * and asking yes-or-no questions about single move codes. Where it can, a test takes the truth
 * from the board: it makes the move with DoMove, asks InCheck and takes the move back with
 * UndoMove before going on with the same position. Generated moves lie in sections of a heap, and
 * the loops read only the current one.
 */
#include "board/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board/domove.h"
#include "board/init.h"
#include "board_test_util.h"
#include "test_support.h"

namespace {
using namespace board_test;

// Every position of the suite at every depth whose tree stays within the leaf budget.
TEST(Perft, ReproducesTheSuiteCounts) {
    // The loop stops at the first depth whose count exceeds this, while depth 1 is exempt. Counts
    // of 20, 400, 8902, 197281 and 4865609 would run depths 1 to 4.
    constexpr long long LeafBudget = 250000;
    std::vector<PerftLine> lines = ReadPerftLines("perft.epd");
    // A shortened file would let the loop pass on fewer positions, so the number of lines is
    // pinned and has to change together with perft.epd.
    ASSERT_EQ(lines.size(), 49u);
    // One heap serves all positions, so a section left behind by one search would carry over into
    // the next; the check of current_section in each round catches that.
    HeapPtr h = NewHeap();
    int checked = 0;
    for (const PerftLine &line : lines) {
        PositionPtr p = FromEPD(line.epd);
        ASSERT_TRUE(p);
        ASSERT_FALSE(line.counts.empty()) << line.epd;
        for (size_t d = 1; d <= line.counts.size() && (d == 1 || line.counts[d - 1] <= LeafBudget);
             d++) {
            EXPECT_EQ(SearchFully(p.get(), 0, int(d), h.get()), line.counts[d - 1])
                << line.epd << " depth " << d;
            checked++;
        }
        EXPECT_EQ(LegalMoves(p.get(), nullptr), line.counts[0]) << line.epd;
        EXPECT_EQ(h->current_section, h->sections_start);
    }
    EXPECT_GT(checked, 120);
}

// These counts stand in the code and do not depend on the data file. Depth 0 counts the root
// itself as one leaf; depth 2 from the initial position is 20 replies to each of 20 moves, 400.
TEST(Perft, KnownSmallCounts) {
    struct Case {
        const char *epd;
        int depth;
        long long count;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 1},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1, 20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 2, 400},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 1, 48},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 2, 2039},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 2, 191},
    };
    HeapPtr h = NewHeap();
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        EXPECT_EQ(SearchFully(p.get(), 0, c.depth, h.get()), c.count) << c.epd << " " << c.depth;
    }
}

// The whole vector is compared, so a changed order fails just like a missing move. Knights come
// first, then the pawns from the a-file to the h-file, single step before double step: 4 + 8 * 2 =
// 20 moves.
TEST(MoveGen, InitialLegalMoveOrder) {
    PositionPtr p(InitialPosition());
    std::vector<move_t> expected = {MakeMove(b1, a3, 0), MakeMove(b1, c3, 0), MakeMove(g1, f3, 0),
                                    MakeMove(g1, h3, 0)};
    for (int file = 0; file < 8; file++) {
        expected.push_back(MakeMove(a2 + file, a3 + file, 0));
        expected.push_back(MakeMove(a2 + file, a4 + file, DoubleStepMove));
    }
    EXPECT_EQ(Legal(p.get()), expected);
}

TEST(MoveGen, OrderOfCapturesPromotionsCastlingAndEnPassant) {
    // Captures by target square, promotions Q N R B, king steps before both castlings, en passant
    // last.
    PositionPtr p = FromEPD("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6");
    std::vector<move_t> moves = Legal(p.get());
    auto at = [&](move_t m) { return std::find(moves.begin(), moves.end(), m) - moves.begin(); };
    ASSERT_EQ(moves.size(), size_t(LegalMoves(p.get(), nullptr)));
    // The a8 captures precede the one on h8 because a8 is square 56 and h8 is 63; on a8 itself the
    // rook comes before the pawn's four promotions.
    EXPECT_EQ(moves[0], MakeMove(a1, a8, CaptureMove));
    EXPECT_EQ(moves[1], MakePromotion(b7, a8, Queen, CaptureMove));
    EXPECT_EQ(moves[2], MakePromotion(b7, a8, Knight, CaptureMove));
    EXPECT_EQ(moves[3], MakePromotion(b7, a8, Rook, CaptureMove));
    EXPECT_EQ(moves[4], MakePromotion(b7, a8, Bishop, CaptureMove));
    EXPECT_EQ(moves[5], MakeMove(h1, h8, CaptureMove));
    EXPECT_LT(at(MakeMove(e1, f2, 0)), at(WhiteShortCastle));
    EXPECT_EQ(at(WhiteShortCastle) + 1, at(WhiteLongCastle));
    EXPECT_LT(at(WhiteLongCastle), at(MakePromotion(b7, b8, Queen, 0)));
    EXPECT_EQ(at(MakePromotion(b7, b8, Queen, 0)) + 1, at(MakePromotion(b7, b8, Knight, 0)));
    EXPECT_EQ(moves.back(), MakeMove(e5, d6, EnPassantMove));
}

// Each row is asked twice: MayCastle judges the code directly, and the generated list must hold it
// exactly once or not at all. An attack on b1 does no harm because only the rook crosses that
// square; the king goes e1-d1-c1.
TEST(MoveGen, CastlingConditions) {
    struct Case {
        const char *epd;
        move_t move;
        bool allowed;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WhiteShortCastle, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WhiteLongCastle, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BlackShortCastle, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", BlackLongCastle, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", WhiteShortCastle, false},    // no right
        {"r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq -", WhiteShortCastle, false}, // in check
        {"r3k2r/8/8/8/1b6/8/8/R3K2R w KQkq -", WhiteLongCastle, false},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w KQk -", WhiteLongCastle, true},    // b1 attacked
        {"2r1k2r/8/8/8/8/8/8/R3K2R w KQk -", WhiteLongCastle, false},   // c1 attacked
        {"3rk2r/8/8/8/8/8/8/R3K2R w KQk -", WhiteLongCastle, false},    // d1 attacked
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", WhiteLongCastle, false},  // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", WhiteShortCastle, false}, // g1 occupied
        {"r3k2r/8/8/8/8/7n/8/R3K2R w KQkq -", WhiteShortCastle, false}, // g1 attacked
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", WhiteShortCastle | CaptureMove, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", BlackShortCastle, false}, // wrong side
    };
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        EXPECT_EQ(MayCastle(p.get(), c.move), c.allowed) << c.epd << " " << c.move;
        std::vector<move_t> legal = Legal(p.get());
        EXPECT_EQ(std::count(legal.begin(), legal.end(), c.move), c.allowed ? 1 : 0) << c.epd;
    }
}

// LegalMove is given codes that no generator produced, so the mover's colour, the flags, the
// promotion type and stray bits must all fit the board. A pawn's double step needs DoubleStepMove,
// while the rook's h1-h4 must not have it.
TEST(MoveGen, LegalMovePlausibility) {
    PositionPtr p = FromEPD("r3k2r/1P6/8/3pP2n/8/8/8/R3K2R w KQkq d6");
    struct Case {
        move_t move;
        bool plausible;
    } cases[] = {
        {0, false},
        {NullMove, false},
        {MakeMove(a1, a5, CaptureMove), false}, // capture onto an empty square
        {MakeMove(a1, a8, 0), false},           // quiet code onto an occupied square
        {MakeMove(b7, b8, 0), false},           // last rank without promotion type
        {MakePromotion(b7, b8, Queen, 0), true},
        {MakePromotion(a1, a2, Queen, 0), false}, // promotion type on a rook move
        {MakeMove(a1, a8, CaptureMove), true},
        {MakeMove(h5, g3, 0), false}, // a black knight with White to move
        {WhiteShortCastle, true},
        {WhiteLongCastle, true},
        {BlackShortCastle, false},
        {MakeMove(e5, d6, EnPassantMove), true},
        {MakeMove(e5, f6, EnPassantMove), false},
        {MakeMove(e5, e6, 0), true},
        {MakeMove(e5, e7, DoubleStepMove), false},
        {MakeMove(h1, h4, 0), true},
        {MakeMove(h1, h4, DoubleStepMove), false},
        {MakeMove(e1, e2, 0), true},
        {MakeMove(e1, e3, 0), false},
        {MakeMove(a1, a5, 0) | 0x1000, false}, // a bit that no move has
    };
    for (const Case &c : cases)
        EXPECT_EQ(LegalMove(p.get(), c.move), c.plausible) << std::hex << c.move;
    PositionPtr q(InitialPosition());
    EXPECT_TRUE(LegalMove(q.get(), MakeMove(e2, e4, DoubleStepMove)));
    EXPECT_FALSE(LegalMove(q.get(), MakeMove(e2, e4, 0)));
    EXPECT_FALSE(LegalMove(q.get(), MakeMove(e2, e3, DoubleStepMove)));
    // Every generated move of the suite positions is plausible.
    for (const PerftLine &line : ReadPerftLines("perft.epd")) {
        PositionPtr r = FromEPD(line.epd);
        for (move_t m : Legal(r.get()))
            EXPECT_TRUE(LegalMove(r.get(), m)) << line.epd << " " << m;
    }
}

TEST(MoveGen, CheckingMoves) {
    PositionPtr p = FromEPD("4k3/8/8/8/8/8/6K1/8 b - -");
    // The pawn is set by hand, so the attack tables have to be rebuilt before the question. From
    // h3 it attacks g2, 23 - 9 = 14, where the white king stands.
    p->piece[h4] = -Pawn;
    p->mask[Black][0] |= SetMask(h4);
    RecalcAttacks(p.get());
    EXPECT_TRUE(IsCheckingMove(p.get(), MakeMove(h4, h3, 0)));
    // Now the king is on a3, square 16, which is 23 - 7: the pawn's other capture step from h3
    // would reach it only by wrapping around the board edge, and that is no check.
    PositionPtr q = FromEPD("4k3/8/8/8/7p/K7/8/8 b - -");
    EXPECT_FALSE(IsCheckingMove(q.get(), MakeMove(h4, h3, 0)));

    // Against the truth after making the move: every legal move of the suite positions and of
    // the positions one move later (which holds many en-passant captures).
    auto compare = [](Position *r, const std::string &where) {
        for (move_t m : Legal(r)) {
            int from = MoveFrom(m), to = MoveTo(m);
            // After DoMove the side to move is the opponent, so InCheck tells whether the move
            // gave check. IsCheckingMove judges a move not yet made, so it has to wait for
            // UndoMove.
            DoMove(r, m);
            bool checks = InCheck(r, r->turn);
            UndoMove(r, m);
            bool said = IsCheckingMove(r, m);
            if (checks) {
                EXPECT_TRUE(said) << where << " " << from << "-" << to;
            }
            // A false alarm only for a piece moving along the line it screens, never for an
            // en-passant capture.
            if (said && !checks) {
                int k = r->king_sq[r->turn ^ 1];
                EXPECT_FALSE(m & EnPassantMove) << where << " " << from << "-" << to;
                // The target must lie on the line through the king and the origin. With a black
                // king on e8 and a white rook on e1, a pawn going e4-e5 still blocks the file, so
                // an alarm there is tolerated.
                EXPECT_TRUE(Ray[k][from] & SetMask(to) || InterPath[k][from] & SetMask(to) ||
                            InterPath[to][k] & SetMask(from))
                    << where << " " << from << "-" << to;
            }
        }
    };
    for (const PerftLine &line : ReadPerftLines("perft.epd")) {
        PositionPtr r = FromEPD(line.epd);
        compare(r.get(), line.epd);
        for (move_t m : Legal(r.get())) {
            DoMove(r.get(), m);
            compare(r.get(), line.epd + " after " + std::to_string(m));
            UndoMove(r.get(), m);
        }
    }

    // En passant uncovers a line through the captured pawn's square, or blocks one with the
    // capturing pawn.
    const struct {
        const char *epd;
        move_t move;
        bool checks;
    } en_passant[] = {
        {"8/8/8/RPp4k/8/8/8/4K3 w - c6", MakeMove(b5, c6, EnPassantMove), true},    // rank: a5-h5
        {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6", MakeMove(e5, d6, EnPassantMove), true},  // a2-g8
        {"3k4/8/8/3pP3/8/8/8/3RK3 w - d6", MakeMove(e5, d6, EnPassantMove), false}, // d6 blocks
        {"7k/8/8/8/K1Pp3r/8/8/8 b - c3", MakeMove(d4, c3, EnPassantMove), true},    // h4-a4
        {"8/8/8/8/K2Pp2r/8/8/7k b - d3", MakeMove(e4, d3, EnPassantMove), true},    // both gone
        {"8/8/8/8/k2Pp2R/8/8/7K b - d3", MakeMove(e4, d3, EnPassantMove), false},   // own king
    };
    // En passant empties two squares at once. In the first row b5 and c5 both leave the fifth
    // rank, which opens a5-h5; in the third the pawn on d5 goes, but the capturing pawn closes the
    // file again on d6.
    for (const auto &c : en_passant) {
        PositionPtr r = FromEPD(c.epd);
        ASSERT_TRUE(r) << c.epd;
        EXPECT_EQ(IsCheckingMove(r.get(), c.move), c.checks) << c.epd;
        // The last row is no legal move, as it opens the fourth rank to the mover's own king on
        // a4. It is made all the same, because only check to the other king on h1 is compared.
        DoMove(r.get(), c.move);
        EXPECT_EQ(InCheck(r.get(), r->turn), c.checks) << c.epd;
        UndoMove(r.get(), c.move);
    }
}

// An offered move may leave the mover's own king attacked, so each is made and filtered by
// KingSafeAfterMove before it has to give check. This test looks for wrong offers, the next one
// for missing ones.
TEST(MoveGen, QuietChecksGiveCheck) {
    const char *epds[] = {
        "1k6/8/8/8/8/8/8/R3K2R w KQ -",  // black king b8
        "8/8/8/8/8/8/1k6/R3K2R w KQ -",  // black king b2: pawn origins off the board
        "4k3/8/8/8/8/4N3/4R3/4K3 w - -", // knight screening the rook
        "3k4/8/8/8/8/8/3NP3/3QKB2 w - -",
        "rnbqkbnr/ppppp1pp/8/5p2/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", // Qh5+
    };
    for (const char *epd : epds) {
        PositionPtr p = FromEPD(epd);
        HeapPtr h = NewHeap();
        GenChecks(p.get(), h.get());
        int legalChecks = 0;
        for (unsigned int i = h->current_section->start; i < h->current_section->end; i++) {
            move_t m = h->data[i];
            EXPECT_EQ(m & (CaptureOrEnPassant | CastleMoves | PromotionMask), 0) << epd;
            EXPECT_EQ(p->piece[MoveTo(m)], 0) << epd;
            DoMove(p.get(), m);
            if (KingSafeAfterMove(p.get())) {
                legalChecks++;
                // A screening piece moving along its own line uncovers nothing; that is the only
                // miss.
                int k = p->king_sq[p->turn], from = MoveFrom(m), to = MoveTo(m);
                bool alongLine = (Ray[k][from] | InterPath[k][from]) & SetMask(to);
                if (!alongLine)
                    EXPECT_TRUE(InCheck(p.get(), p->turn)) << epd << " " << from << "-" << to;
                else
                    legalChecks--;
            }
            UndoMove(p.get(), m);
        }
        // Moves along the line were taken off the count again, so it holds only moves that had to
        // pass the check test; an empty list fails here.
        EXPECT_GT(legalChecks, 0) << epd;
    }
    // The knight screening the rook may go anywhere; the rook itself adds nothing (the knight
    // blocks).
    PositionPtr p = FromEPD("4k3/8/8/8/8/4N3/4R3/4K3 w - -");
    HeapPtr h = NewHeap();
    GenChecks(p.get(), h.get());
    // The knight has eight empty targets, and each of them opens the e-file for the rook. With all
    // eight present, the exact size leaves no room for duplicates or moves of other pieces.
    EXPECT_EQ(SectionSize(h.get()), unsigned(Popcount(KnightEPM[e3])));
}

// Every legal quiet single step, piece move or king move that checks is offered, over the suite
// positions and the positions one move later.
TEST(MoveGen, QuietChecksAreAllFound) {
    HeapPtr h = NewHeap();
    int found = 0;
    auto compare = [&](Position *r, const std::string &where) {
        // Each position gets its own section, and the moves are copied out before PopSection gives
        // it up.
        PushSection(h.get());
        GenChecks(r, h.get());
        std::vector<move_t> offered(h->data + h->current_section->start,
                                    h->data + h->current_section->end);
        PopSection(h.get());
        for (move_t m : Legal(r)) {
            // These kinds lie outside what is tested here: a double step that gives check may be
            // absent from the offered list without failing.
            if (m & (TacticalMoves | CastleMoves | DoubleStepMove)) continue;
            DoMove(r, m);
            bool checks = InCheck(r, r->turn);
            UndoMove(r, m);
            if (!checks) continue;
            found++;
            EXPECT_NE(std::find(offered.begin(), offered.end(), m), offered.end())
                << where << " " << MoveFrom(m) << "-" << MoveTo(m);
        }
    };
    for (const PerftLine &line : ReadPerftLines("perft.epd")) {
        PositionPtr r = FromEPD(line.epd);
        compare(r.get(), line.epd);
        for (move_t m : Legal(r.get())) {
            DoMove(r.get(), m);
            compare(r.get(), line.epd + " after " + std::to_string(m));
            UndoMove(r.get(), m);
        }
    }
    EXPECT_GT(found, 200);
}

// The rook covers d2 and f2 along its rank but is unprotected, so the king may take it or step
// aside to d1 or f1. The four tries share one position, and the final count of three relies on
// each leaving it as it was.
TEST(MoveGen, TryMoveAndInCheck) {
    PositionPtr p = FromEPD("4k3/8/8/8/8/8/4r3/4K3 w - -");
    EXPECT_TRUE(InCheck(p.get(), White));
    EXPECT_FALSE(InCheck(p.get(), Black));
    EXPECT_TRUE(TryMove(p.get(), MakeMove(e1, e2, CaptureMove)));
    EXPECT_TRUE(TryMove(p.get(), MakeMove(e1, f1, 0)));
    EXPECT_FALSE(TryMove(p.get(), MakeMove(e1, d2, 0)));
    EXPECT_FALSE(TryMove(p.get(), MakeMove(e1, f2, 0)));
    EXPECT_EQ(LegalMoves(p.get(), nullptr), 3); // Kxe2, Kd1, Kf1
}

} // namespace

namespace {

TEST(MoveCodes, CastlingAndPromotionCodes) {
    const struct {
        move_t code;
        int from, to;
    } castles[] = {{WhiteShortCastle, e1, g1},
                   {WhiteLongCastle, e1, c1},
                   {BlackShortCastle, e8, g8},
                   {BlackLongCastle, e8, c8}};
    for (const auto &c : castles) {
        EXPECT_EQ(MoveFrom(c.code), c.from);
        EXPECT_EQ(MoveTo(c.code), c.to);
    }
    // The origin fills the low six bits and the target the next six, so moving both seven ranks up
    // adds 56 + 56 * 64 = 3640.
    EXPECT_EQ(WhiteShortCastle + 3640, BlackShortCastle);
    EXPECT_EQ(MakePromotion(b7, a8, Knight, CaptureMove), 49 | (56 << 6) | (2 << 17) | 0x2000);
    EXPECT_EQ(PromoType(MakePromotion(b7, a8, Knight, CaptureMove)), Knight);
    // g1 is 6 and f3 is 21, so the code is 6 + 21 * 64 = 1350, with no flag bits for a quiet move.
    EXPECT_EQ(MakeMove(g1, f3, 0), 1350);
}

} // namespace
