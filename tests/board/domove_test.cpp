/*
 * Plays moves and null moves on real positions and checks that the fields kept up move by move
 * equal a recomputation, and that taking moves back restores what was there before. The random
 * tests push moves on a stack and undo them in strict reverse order, one comparing against a
 * snapshot taken before the move, the other asking for the attack tables at irregular moments. The
 * remaining tests pin down single rules: hash keys, the en-passant square, castling rights,
 * promotion, and the growth, counter and end of the game log.
 */
#include "board/domove.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <unistd.h>

#include "board/init.h"
#include "board_test_util.h"
#include "test_support.h"

namespace {
using namespace board_test;

// The position copied in the record still points at the live game log, so the entries are copied
// as well; otherwise a later comparison would set the log against itself.
struct Snapshot {
    Record record;
    std::vector<GameLog> log; // entries up to and including the current one
};

Snapshot Take(const Position *p) {
    // The range ends one past the current entry, so at ply n the copy holds n + 1 entries.
    return {Snap(p), std::vector<GameLog>(p->game_log, p->act_log + 1)};
}

void ExpectRestored(const Position *p, const Snapshot &s, const std::string &where) {
    ExpectSameRecord(p, s.record, where);
    // The current entry's move and the saved fields are rewritten by the next move; the
    // earlier entries must be untouched.
    for (size_t i = 0; i + 1 < s.log.size(); i++)
        ASSERT_EQ(0, std::memcmp(&p->game_log[i], &s.log[i], sizeof(GameLog)))
            << where << " entry " << i;
    // The count belongs to the position reached, not to the move played from it, so unlike the
    // other fields of the current entry it must survive a move and its take-back.
    ASSERT_EQ(p->act_log->irrev_count, s.log.back().irrev_count) << where;
}

// Picks out moves that change more than a piece's square: castling, en passant, promotions, double
// steps, captures on the rooks' corners and captures of rooks. It reads the victim from the target
// square, so it has to be asked before the move is made.
bool Special(const Position *p, move_t m) {
    int to = MoveTo(m);
    bool rookHome = (m & CaptureMove) && (to == a1 || to == h1 || to == a8 || to == h8);
    return (m & (CastleMoves | EnPassantMove | PromotionMask | DoubleStepMove)) || rookHome ||
           ((m & CaptureMove) && p->piece[to] != 0 &&
            (p->piece[to] == Rook || p->piece[to] == -Rook));
}

TEST(DoMove, RandomSequencesKeepEveryFieldAndUndoRestoresIt) {
    // A fixed seed makes the same games come up in each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    int castles = 0, enPassants = 0, promotions = 0, capturePromotions = 0, rookHomeCaptures = 0,
        nulls = 0;
    int moves = 0;
    const int sequences = 50, plies = 40;
    for (const std::string &epd : PerftPositions()) {
        PositionPtr p = FromEPD(epd);
        ASSERT_TRUE(p);
        // Read once, before any move: the key difference an en-passant square in the set-up causes
        // is carried along by later moves, so the flag holds for the whole line.
        const bool setupEP = p->en_passant != 0;
        ExpectConsistent(p.get(), epd, setupEP);
        // The position is not set up again between sequences. Each one starts from what the
        // take-backs left, so damage left behind would surface in the next.
        for (int seq = 0; seq < sequences; seq++) {
            std::vector<Snapshot> before;
            std::vector<move_t> played;
            for (int ply = 0; ply < plies; ply++) {
                std::vector<move_t> legal = Legal(p.get());
                // Passing while in check would leave the king to be taken, so null moves are kept
                // to quiet positions, about one time in ten.
                bool doNull = !InCheck(p.get(), p->turn) && rng() % 10 == 0;
                // A stalemated side may still pass, so the line ends there only when no null move
                // was drawn; a mated side is in check and ends it for certain.
                if (legal.empty() && !doNull) break;
                move_t m = NullMove;
                if (!doNull) {
                    std::vector<move_t> special;
                    for (move_t x : legal)
                        if (Special(p.get(), x)) special.push_back(x);
                    // Half the time a special move is preferred when there is one, since an even
                    // choice among all legal moves would seldom reach the rare cases.
                    m = (!special.empty() && rng() % 2) ? special[rng() % special.size()]
                                                        : legal[rng() % legal.size()];
                }
                before.push_back(Take(p.get()));
                if (m == NullMove) {
                    DoNull(p.get());
                    nulls++;
                    EXPECT_EQ(p->act_log->irrev_count, 0);
                } else {
                    int to = MoveTo(m);
                    castles += (m & CastleMoves) != 0;
                    enPassants += (m & EnPassantMove) != 0;
                    promotions += PromoType(m) != 0 && !(m & CaptureMove);
                    capturePromotions += PromoType(m) != 0 && (m & CaptureMove);
                    rookHomeCaptures +=
                        (m & CaptureMove) && (to == a1 || to == h1 || to == a8 || to == h8);
                    DoMove(p.get(), m);
                }
                moves++;
                played.push_back(m);
                ExpectConsistent(p.get(), epd + " after " + std::to_string(ply + 1) + " plies",
                                 setupEP);
                // A failed ASSERT inside a helper returns from that helper alone, so the test has
                // to look for the failure and stop itself.
                if (HasFatalFailure()) return;
            }
            while (!played.empty()) {
                move_t m = played.back();
                played.pop_back();
                if (m == NullMove)
                    UndoNull(p.get());
                else
                    UndoMove(p.get(), m);
                ExpectRestored(p.get(), before.back(), epd + " undo");
                if (HasFatalFailure()) return;
                before.pop_back();
            }
        }
    }
    // These floors keep the test from passing without having exercised the cases it is meant for,
    // say after a change to the positions or to the choice of moves.
    EXPECT_GT(moves, 20000);
    EXPECT_GT(castles, 50);
    EXPECT_GT(enPassants, 50);
    EXPECT_GT(promotions, 50);
    EXPECT_GT(capturePromotions, 50);
    EXPECT_GT(rookHomeCaptures, 20);
    EXPECT_GT(nulls, 500);
}

// The tables are filled only when asked for, from the frame below when that one is filled and
// from the board otherwise. Lines played with the tables asked for now and then (so that several
// moves, null moves between a move and the first question, a growth of the frames and take-backs
// onto frames never filled all happen) must answer what a full recomputation answers.
TEST(DoMove, TablesFilledLateMatchARecomputation) {
    std::mt19937 rng(777);
    int asked = 0, stale_asked = 0;
    for (const std::string &epd : PerftPositions()) {
        for (int seq = 0; seq < 30; seq++) {
            // The line, chosen on a copy that asks for its tables at every move.
            PositionPtr line = FromEPD(epd);
            ASSERT_TRUE(line);
            const bool setupEP = line->en_passant != 0;
            std::vector<move_t> played;
            for (int ply = 0; ply < 60; ply++) {
                std::vector<move_t> legal = Legal(line.get());
                const bool doNull = !InCheck(line.get(), line->turn) && rng() % 5 == 0;
                if (legal.empty() && !doNull) break;
                const move_t m = doNull ? NullMove : legal[rng() % legal.size()];
                if (m == NullMove)
                    DoNull(line.get());
                else
                    DoMove(line.get(), m);
                played.push_back(m);
            }
            PositionPtr p = FromEPD(epd);
            auto check = [&](const std::string &where) {
                asked++;
                // Has to be counted before ExpectConsistent runs, because that call fills the
                // tables and makes the frame fresh.
                stale_asked += !p->frame->fresh;
                ExpectConsistent(p.get(), epd + " " + where, setupEP);
            };
            for (size_t i = 0; i < played.size(); i++) {
                if (played[i] == NullMove)
                    DoNull(p.get());
                else
                    DoMove(p.get(), played[i]);
                // Asking about once in four moves leaves runs of unfilled frames between
                // questions, so the tables must be brought up to date over several moves at once.
                if (rng() % 4 == 0) check("after " + std::to_string(i + 1) + " plies");
                if (HasFatalFailure()) return;
            }
            // The test comes before the decrement, so the unsigned index stops cleanly at the
            // bottom: three moves are undone as 2, 1, 0.
            for (size_t i = played.size(); i-- > 0;) {
                if (played[i] == NullMove)
                    UndoNull(p.get());
                else
                    UndoMove(p.get(), played[i]);
                if (rng() % 4 == 0) check("back at ply " + std::to_string(i));
                if (HasFatalFailure()) return;
            }
            check("back at the start");
        }
    }
    // Both situations must have come up often: frames not yet filled, and frames already filled by
    // an earlier question.
    EXPECT_GT(stale_asked, 1000);
    EXPECT_GT(asked - stale_asked, 200);
}

// The promotion piece must match exactly, so with the default of 0 a promoting move is not found.
// A missing move is recorded as a failure and returned as 0, which Play takes as a sign to skip
// it.
move_t Find(Position *p, int from, int to, int promo = 0) {
    for (move_t m : Legal(p))
        if (MoveFrom(m) == from && MoveTo(m) == to && PromoType(m) == promo) return m;
    ADD_FAILURE() << "no move " << from << "-" << to;
    return 0;
}

void Play(Position *p, std::initializer_list<std::pair<int, int>> moves) {
    for (auto [from, to] : moves) {
        move_t m = Find(p, from, to);
        if (m) DoMove(p, m);
    }
}

TEST(DoMove, EnPassantSquareOnlyWhenACaptureIsPossible) {
    PositionPtr p(InitialPosition());
    Play(p.get(), {{e2, e4}});
    EXPECT_EQ(p->en_passant, 0);
    PositionPtr fromText = FromEPD("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(p->hkey, fromText->hkey);
    Play(p.get(), {{a7, a6}, {e4, e5}, {d7, d5}});
    EXPECT_EQ(p->en_passant, d6);
    PositionPtr same = FromEPD("rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6");
    EXPECT_EQ(same->en_passant, d6);
    // The double step XORs HashKeysEP[0] out and the key of d6 in, but the starting key never
    // contained HashKeysEP[0], so exactly that constant remains as the difference.
    EXPECT_EQ(p->hkey ^ same->hkey, HashKeysEP[0]);
}

// Four half-moves bring back the pieces, the side to move and the castling rights; the key must
// not depend on the game log or its counter, which have moved on.
TEST(DoMove, KnightsThereAndBackGiveTheInitialKey) {
    PositionPtr p(InitialPosition());
    hash_t start = p->hkey, pawns = p->pkey;
    Play(p.get(), {{g1, f3}, {g8, f6}, {f3, g1}, {f6, g8}});
    EXPECT_EQ(p->hkey, start);
    EXPECT_EQ(p->pkey, pawns);
}

TEST(DoMove, CastlingRightsLostByRookAndKingMovesAndRookCaptures) {
    struct Case {
        const char *epd;
        int from, to;
        // Bits 1 and 2 are White's short and long castling, 4 and 8 Black's. A rook going from a1
        // to take on a8 clears 2 and 8, so 15 becomes 5.
        int castleAfter;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", h1, h5, 14},           // rook leaves h1: bit 1 only
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", a1, a8, 15 & ~2 & ~8}, // captures the rook on a8
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", e1, d1, 12},           // king move: both White bits
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", h8, h1, 15 & ~4 & ~1}, // black takes h1
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", e1, g1, 12},           // castling
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", e8, c8, 3},
    };
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        Play(p.get(), {{c.from, c.to}});
        EXPECT_EQ(p->castle, c.castleAfter) << c.epd << " " << c.from << "-" << c.to;
        ExpectConsistent(p.get(), c.epd);
    }
}

TEST(DoMove, PromotionOfTheLastPawnToAKnight) {
    PositionPtr p = FromEPD("4k3/1P6/8/8/8/8/8/4K3 w - -");
    int material = p->material[White], non_pawn = p->non_pawn[White];
    EXPECT_EQ(p->material_signature[White], 1);
    move_t m = Find(p.get(), b7, b8, Knight);
    DoMove(p.get(), m);
    // The signature goes from 1 to 2, not to 3: the pawn's bit must go with the last pawn as the
    // knight's is set.
    EXPECT_EQ(p->material_signature[White], 2);
    EXPECT_EQ(p->material[White], material + Value[Knight] - Value[Pawn]);
    // The knight counts in full here, because the pawn it replaces was never part of this sum.
    EXPECT_EQ(p->non_pawn[White], non_pawn + Value[Knight]);
    EXPECT_EQ(p->piece[b8], Knight);
    UndoMove(p.get(), m);
    EXPECT_EQ(p->material_signature[White], 1);
    EXPECT_EQ(p->piece[b7], Pawn);
}

TEST(DoMove, GameLogGrowsAndKeepsItsEntries) {
    PositionPtr p(InitialPosition());
    const int cycle[4][2] = {{g1, f3}, {g8, f6}, {f3, g1}, {f6, g8}};
    std::vector<move_t> played;
    for (int i = 0; i < 40; i++) {
        move_t m = MakeMove(cycle[i % 4][0], cycle[i % 4][1], 0);
        played.push_back(m);
        // Checked before the move: with 40 entries, numbered 0 to 39, the first 39 half-moves fit
        // without growth.
        EXPECT_EQ(p->game_log_size, 40u);
        DoMove(p.get(), m);
    }
    EXPECT_EQ(p->game_log_size, 80u); // the 40th half-move needs entry 40
    EXPECT_EQ(p->ply, 40);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(p->game_log[i].move, played[i]);
        // Entry i holds the count as it stood before its own move, and with knight moves alone
        // that is i.
        EXPECT_EQ(p->game_log[i].irrev_count, i);
    }
    DoMove(p.get(), MakeMove(g1, f3, 0));
    EXPECT_EQ(p->game_log_size, 80u);
    ExpectConsistent(p.get(), "after 41 half-moves");
}

TEST(DoMove, IrreversibleCountResetsAndSaturates) {
    PositionPtr p(InitialPosition());
    Play(p.get(), {{g1, f3}, {g8, f6}, {f3, g1}});
    EXPECT_EQ(p->act_log->irrev_count, 3);
    Play(p.get(), {{e7, e5}});
    EXPECT_EQ(p->act_log->irrev_count, 0);
    Play(p.get(), {{b1, c3}});
    EXPECT_EQ(p->act_log->irrev_count, 1);
    DoNull(p.get());
    EXPECT_EQ(p->act_log->irrev_count, 0);
    // Going back to the entry below brings its count of 1 back into force.
    UndoNull(p.get());
    Play(p.get(), {{f6, e4}, {c3, e4}}); // knight takes pawn, knight takes knight
    EXPECT_EQ(p->act_log->irrev_count, 0);
    // Seventy rounds of four knight moves are 280 reversible half-moves, enough to pass 255.
    for (int i = 0; i < 70; i++)
        Play(p.get(), {{b8, c6}, {g1, f3}, {c6, b8}, {f3, g1}});
    EXPECT_EQ(p->act_log->irrev_count, 255); // saturates instead of wrapping
    ExpectConsistent(p.get(), "long game");

    PositionPtr q = FromEPD("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    Play(q.get(), {{a1, b1}, {a8, b8}});
    // Rook moves that give up castling rights still count as reversible; the castling that follows
    // resets the count, though it neither captures nor moves a pawn.
    EXPECT_EQ(q->act_log->irrev_count, 2);
    Play(q.get(), {{e1, g1}});
    EXPECT_EQ(q->act_log->irrev_count, 0);
}

TEST(DoMove, NullMoveClearsTheEnPassantSquare) {
    PositionPtr p = FromEPD("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    EXPECT_EQ(p->en_passant, d6);
    const Record before = Snap(p.get());
    DoNull(p.get());
    EXPECT_EQ(p->en_passant, 0);
    EXPECT_EQ(p->turn, Black);
    // Passing swaps the key of d6 for that of no en-passant square and flips the side to move,
    // with nothing else touched.
    EXPECT_EQ(p->hkey, before.position.hkey ^ HashKeysEP[d6] ^ HashKeysEP[0] ^ STMKey);
    UndoNull(p.get());
    ExpectSameRecord(p.get(), before, "undo null");
}

} // namespace

namespace {
using namespace board_test;

TEST(DoMove, GameLogEndsAtTheReachOfPly) {
    PositionPtr p(InitialPosition());
    // Null moves reach the limit quickly, needing no legal moves and leaving the board as it is.
    for (int i = 0; i < 65535; i++)
        DoNull(p.get());
    EXPECT_EQ(p->ply, 65535);
    EXPECT_EQ(p->game_log_size, 65536u);
    EXPECT_EQ(p->act_log, p->game_log + 65535);
    // The exiting statement runs in a child process, so the position here stays at ply 65535 and
    // can be unwound below. The message is matched against standard error alone, which is why
    // standard output is redirected there first.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            DoNull(p.get());
        },
        testing::ExitedWithCode(1), "Game too long");
    for (int i = 0; i < 65535; i++)
        UndoNull(p.get());
    ExpectConsistent(p.get(), "after the null moves");
}

} // namespace
