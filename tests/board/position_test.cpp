/*
 * Sets up positions from text, copies, edits, shows and plays on them, from the initial position
 * to randomly damaged input. The table-driven tests pass each text through the set-up and compare
 * the resulting fields, and the printed messages where these matter, with the row. Snap and
 * ExpectSameRecord stand on either side of an operation that must leave a position as it was.
 * Printed output is taken by capturing standard output, and Shown sets the global Verbosity only
 * for the length of one display.
 */
#include "board/position.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <unistd.h>

#include "base/print.h"
#include "board/display.h"
#include "board/domove.h"
#include "board/notation.h"
#include "board_test_util.h"

namespace {
using namespace board_test;

// The numbers fit together: 44000 is 36000 for the pieces plus 8000 for eight pawns of 1000, a
// castle value of 15 has all four rights bits set, and a signature of 31 has one bit for each of
// pawn, knight, bishop, rook and queen.
TEST(Position, InitialPositionFields) {
    PositionPtr p(InitialPosition());
    EXPECT_EQ(p->material[White], 44000);
    EXPECT_EQ(p->material[Black], 44000);
    EXPECT_EQ(p->non_pawn[White], 36000);
    EXPECT_EQ(p->non_pawn[Black], 36000);
    EXPECT_EQ(p->castle, 15);
    EXPECT_EQ(p->material_signature[White], 31);
    EXPECT_EQ(p->material_signature[Black], 31);
    EXPECT_EQ(p->king_sq[White], e1);
    EXPECT_EQ(p->king_sq[Black], e8);
    EXPECT_EQ(p->turn, White);
    EXPECT_EQ(p->en_passant, 0);
    EXPECT_EQ(p->ply, 0);
    EXPECT_EQ(p->game_log_size, 40u);
    EXPECT_EQ(p->act_log, p->game_log);
    EXPECT_EQ(p->out_of_book_cnt[White], 0);
    EXPECT_EQ(p->piece[d8], -Queen);
    EXPECT_EQ(p->piece[b1], Knight);
    ExpectConsistent(p.get(), "initial");
    PositionPtr q = FromEPD("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(q->out_of_book_cnt[Black], 3);
    EXPECT_EQ(q->hkey, p->hkey);
}

TEST(Position, ReadsFenFields) {
    PositionPtr p = FromEPD("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    EXPECT_EQ(p->en_passant, f6);
    EXPECT_EQ(p->castle, 15);
    EXPECT_EQ(p->turn, White);
    EXPECT_EQ(MoveNumber(p.get()), 3);
    // A dash in the board field counts as one empty square, so ---pPp-- reads like 3pPp2. The
    // full-move number is left out here and the key still agrees, so that number does not enter
    // the key.
    PositionPtr dashes =
        FromEPD("rnbqkbnr/ppp-p-pp/--------/---pPp--/8/8/PPPP-PPP/RNBQKBNR w KQkq f6");
    EXPECT_EQ(0, std::memcmp(p->piece, dashes->piece, sizeof p->piece));
    EXPECT_EQ(p->hkey, dashes->hkey);
}

// The game's move numbers count on from the set-up's full-move number; a missing or absurd one
// counts as move 1.
TEST(Position, MoveNumberFromTheFullMoveField) {
    // The number stays after White's move and goes up after Black's: 30 with White to move is
    // still 30 one ply later, with Black to move it becomes 31.
    struct Case {
        const char *epd;
        int number;    // at the set-up
        int after_one; // after one move
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 2, 3},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 30", 30, 30},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 30", 30, 31},
        {"4k3/8/8/8/8/8/8/4K3 b - -", 1, 2},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", 1, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 99999", 1, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12", 1, 1}, // the half-move clock alone
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 41 bm Kd2;", 41, 41},
    };
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        ASSERT_TRUE(p) << c.epd;
        EXPECT_EQ(MoveNumber(p.get()), c.number) << c.epd;
        DoMove(p.get(), Legal(p.get())[0]);
        EXPECT_EQ(MoveNumber(p.get()), c.after_one) << c.epd;
        // The starting number has to survive cloning, or the clone would count from another move
        // than the original.
        PositionPtr clone(ClonePosition(p.get()));
        EXPECT_EQ(MoveNumber(clone.get()), c.after_one) << c.epd;
    }
}

// Castling rights are bits: K is 1, Q 2, k 4 and q 8, so Kq gives 9 and White's two rights alone
// give 3. A right needs king and rook at home, and an en-passant square needs a pawn that has just
// passed it; otherwise the field loses them and the text is still accepted.
TEST(Position, MissingFieldsTakeTheDefaults) {
    struct Case {
        const char *epd;
        int turn, castle, ep;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3", White, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 b", Black, 0, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq", White, 15, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq", Black, 9, 0},
        {"4k3/8/8/8/8/8/8/4K3/", White, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3/b - -", Black, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", White, 0, 0}, // rights without rooks
        {"4k3/8/8/8/8/8/8/R3K2R w KQkq -", White, 3, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3", White, 15,
         0}, // no pawn passed e3
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", White, 0, d6},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9", White, 0, 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d", White, 0, 0},
    };
    for (const Case &c : cases) {
        PositionPtr p = FromEPD(c.epd);
        ASSERT_TRUE(p) << c.epd;
        EXPECT_EQ(p->turn, c.turn) << c.epd;
        EXPECT_EQ(p->castle, c.castle) << c.epd;
        EXPECT_EQ(p->en_passant, c.ep) << c.epd;
        ExpectConsistent(p.get(), c.epd, p->en_passant != 0);
    }
}

// An illegal text is tried in two ways: creating a position must give null and the exact message,
// and reading it into an existing position must fail and leave that position as it was.
TEST(Position, RejectsIllegalSetUpsAndKeepsThePosition) {
    // The promotion rule compares surplus pieces with missing pawns. Ten queens are nine more than
    // a side starts with, and with no pawn on the board eight are missing, so nine against eight
    // is refused. Seven pawns and two queens are one against one and pass.
    struct Case {
        const char *epd;
        // Null stands for a text that must be accepted. Some of these rows sit just inside a
        // limit, such as 44, which fills a rank exactly.
        const char *message;
    } cases[] = {
        {"", "Illegal position: White has no king\n"},
        {"8/8/8/8/8/8/8/8 w - -", "Illegal position: White has no king\n"},
        {"4k3/8/8/8/8/8/8/8 w - -", "Illegal position: White has no king\n"},
        {"4k3/8/8/8/8/8/8/4K2K w - -", "Illegal position: White has more than one king\n"},
        {"4k2k/8/8/8/8/8/8/4K3 w - -", "Illegal position: Black has more than one king\n"},
        {"4K3/8/8/8/8/8/8/8 b - -", "Illegal position: Black has no king\n"},
        {"P3k3/8/8/8/8/8/8/4K3 w - -", "Illegal position: pawn on the first or last rank\n"},
        {"4k3/8/8/8/8/8/8/p3K3 b - -", "Illegal position: pawn on the first or last rank\n"},
        {"4k3/8/8/8/8/8/4Q3/4K3 w - -", "Illegal position: Black is in check with White to move\n"},
        {"4k3/8/8/8/8/3n4/8/4K3 b - -", "Illegal position: White is in check with Black to move\n"},
        {"rnbqkbnrr/8/8/8/8/8/8/4K3 w - -",
         "Illegal position: rank 8 has more than eight squares\n"},
        {"4k3/8/8/8/8/8/8/4K35 w - -", "Illegal position: rank 1 has more than eight squares\n"},
        {"4k3/44/8/8/8/8/8/4K3 w - -", nullptr}, // exactly eight squares
        {"4k3/8/8/8/8/8/8/4K3/8 w - -", "Illegal position: more than eight ranks\n"},
        {"4k3/8/8/8/8/8/8/4K3/N w - -", "Illegal position: more than eight ranks\n"},
        {"4k3/8/8/8/8/8/8/4K3/-------- w - -", "Illegal position: more than eight ranks\n"},
        {"4k3/8/8/8/8/8/8/4K3/b - -", nullptr}, // the slash after rank 1, then Black to move
        {"4k3/8/8/8/8/8/8/4K3 x - -", "Illegal position: the side to move is not w or b\n"},
        {"4k3/8/8/8/8/8/8/4K3 W - -", "Illegal position: the side to move is not w or b\n"},
        {"4k3/8/8/8/8/8/8/4K3 -", "Illegal position: the side to move is not w or b\n"},
        // Digits 0 and 9 are no square counts; skipping them would read another position.
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "Illegal position: rank 6 has the digit 9\n"},
        {"4k3/8/8/08/8/8/8/4K3 w - -", "Illegal position: rank 5 has the digit 0\n"},
        // Material no game can reach.
        {"QQQQQQQQ/QQ6/8/8/8/8/8/K1k5 b - - 0 1",
         "Illegal position: White has more promoted pieces (9) than missing pawns (8)\n"},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",
         "Illegal position: Black has more than 8 pawns\n"},
        {"rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq -",
         "Illegal position: White has more than 16 pieces\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNN w Qkq -",
         "Illegal position: White has more promoted pieces (1) than missing pawns (0)\n"},
        {"2b1kb1b/pppppppp/8/8/8/8/8/4K3 w - -", // two bishops on light squares
         "Illegal position: Black has more promoted pieces (1) than missing pawns (0)\n"},
        {"4k3/8/8/8/8/8/PPPPPPP1/QQ2K3 w - -", nullptr},   // one pawn missing, one queen more
        {"2b1kbb1/ppppppp1/8/8/8/8/8/4K3 w - -", nullptr}, // light and dark: one promotion
        {"2b1kbbb/ppppppp1/8/8/8/8/8/4K3 w - -",
         "Illegal position: Black has more promoted pieces (2) than missing pawns (1)\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        Position *fresh = CreatePositionFromEPD(c.epd);
        std::string out = testing::internal::GetCapturedStdout();
        // Accepted texts stop here, since reading one into the position below would rightly change
        // it.
        if (!c.message) {
            EXPECT_NE(fresh, nullptr) << c.epd;
            FreePosition(fresh);
            continue;
        }
        EXPECT_EQ(fresh, nullptr) << c.epd;
        EXPECT_EQ(out, c.message) << c.epd;

        // The target has a move behind it, so a refused text that put it back to the starting
        // position would not go unnoticed.
        PositionPtr p(InitialPosition());
        DoMove(p.get(), MakeMove(e2, e4, DoubleStepMove));
        const Record before = Snap(p.get());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadEPD(p.get(), c.epd)) << c.epd;
        testing::internal::GetCapturedStdout();
        ExpectSameRecord(p.get(), before, c.epd);
    }
}

// What the set-up leaves out of the text is said in one line.
TEST(Position, DroppedCastlingRightsAndEnPassantSquareAreReported) {
    // An unusable right or square does not make the text illegal. With the h1 rook missing only K,
    // bit 1, goes and 14 of 15 remains. After 1. e4 the square e3 is kept although no black pawn
    // can capture there, while d6 is dropped when Black is to move.
    struct Case {
        const char *epd;
        int castle, ep;
        // Empty when nothing was dropped. When both kinds are lost, one line names them together.
        const char *message;
    } cases[] = {
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 15, f6, ""},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 0, 0,
         "Castling rights KQkq dropped (king or rook not at home)\n"},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq -", 14, 0,
         "Castling rights K dropped (king or rook not at home)\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3", 15, 0,
         "En-passant square e3 dropped (no pawn has just passed it)\n"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, e3, ""},
        {"4k3/8/8/3pP3/8/8/8/4K3 b Qk d6", 0, 0,
         "Castling rights Qk (king or rook not at home) and en-passant square d6 (no pawn has "
         "just passed it) dropped\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.epd);
        testing::internal::CaptureStdout();
        PositionPtr p(CreatePositionFromEPD(c.epd));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->castle, c.castle);
        EXPECT_EQ(p->en_passant, c.ep);
    }
}

// The board reads the position fields only: the operations after them come back untouched.
TEST(Position, HandsBackTheTextAfterThePositionFields) {
    // The half-move and full-move numbers belong to the position fields: in the last row "0 3" is
    // used up and only "bm Nf3;" comes back.
    const struct {
        const char *epd;
        const char *rest;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 b - - bm Kd7; id \"x\";", "bm Kd7; id \"x\";"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", ""},
        {"4k3/8/8/8/8/8/8/4K3 b", ""},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 bm Nf3;", "bm Nf3;"},
    };
    for (const auto &c : cases) {
        // Starts as null, so the checks below show that a pointer is stored even when no text is
        // left; it then points to an empty string.
        const char *rest = nullptr;
        testing::internal::CaptureStdout();
        PositionPtr p(CreatePositionFromEPD(c.epd, &rest));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.epd;
        ASSERT_NE(p, nullptr) << c.epd;
        ASSERT_NE(rest, nullptr) << c.epd;
        EXPECT_STREQ(rest, c.rest) << c.epd;
    }
    // A refused text must leave the caller's pointer alone too, so it is preset to a recognizable
    // string.
    const char *kept = "kept";
    PositionPtr p(InitialPosition());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadEPD(p.get(), "8/8/8/8/8/8/8/8 w - - bm Kd7;", &kept));
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(kept, "kept");
}

// The clone needs a log and frames of its own. After one move its act_log has to point one entry
// into its own array; a pointer copied as it stands would lead into the original's log, and moves
// on the clone would be written there.
TEST(Position, CloneIsIndependent) {
    PositionPtr p(InitialPosition());
    DoMove(p.get(), MakeMove(e2, e4, DoubleStepMove));
    // Takes all 40 entries and not just the used one, so that the memcmp at the end finds a stray
    // write anywhere in the original's log.
    std::vector<GameLog> log(p->game_log, p->game_log + p->game_log_size);
    const Record before = Snap(p.get());
    PositionPtr q(ClonePosition(p.get()));
    EXPECT_NE(q->game_log, p->game_log);
    EXPECT_EQ(q->act_log - q->game_log, 1);
    EXPECT_NE(q->frames, p->frames);
    ExpectSameRecord(q.get(), Snap(p.get()), "clone");
    for (move_t m : Legal(q.get())) {
        DoMove(q.get(), m);
        for (move_t r : Legal(q.get())) {
            DoMove(q.get(), r);
            UndoMove(q.get(), r);
        }
        UndoMove(q.get(), m);
    }
    // One entry is in use already, so 45 null moves need 46 and go past the 40 that the log starts
    // with.
    for (int i = 0; i < 45; i++)
        DoNull(q.get()); // grows the clone's log only
    EXPECT_EQ(p->game_log_size, 40u);
    ExpectSameRecord(p.get(), before, "original");
    EXPECT_EQ(0, std::memcmp(log.data(), p->game_log, log.size() * sizeof(GameLog)));
    // Null is a permitted argument, and the call must simply return.
    FreePosition(nullptr);
}

// The board at the given verbosity.
std::string Shown(const Position *p, int verbosity) {
    // The display depends on this global, so the old value is put back before returning; otherwise
    // later tests would show more or less than they expect.
    const int saved = Verbosity;
    Verbosity = verbosity;
    testing::internal::CaptureStdout();
    ShowPosition(p);
    Verbosity = saved;
    return testing::internal::GetCapturedStdout();
}

// The > stands beside rank 1 when White is to move and beside rank 8 when Black is. The figures
// after each name are the whole material and the part without pawns. Index 63 is the signature 31
// plus 32.
TEST(Position, DisplayOfTheInitialPosition) {
    PositionPtr p(InitialPosition());
    // The key, the signature index and the mate threats only above the default verbosity.
    for (int verbosity : {DefaultVerbosity, DebugLevel + 1}) {
        const bool debug = verbosity > DebugLevel;
        char key[64];
        // The key text starts with the bar that closes the row of rank 7, so in the debug display
        // it replaces the plain bar and newline.
        std::snprintf(key, sizeof key, "|   Hashkey: %llx\n", (unsigned long long)p->hkey);
        std::string sep = "        +---+---+---+---+---+---+---+---+\n";
        std::string expected =
            sep + "      8 |*R*|*N*|*B*|*Q*|*K*|*B*|*N*|*R*|\n" + sep +
            "      7 |*P*|*P*|*P*|*P*|*P*|*P*|*P*|*P*" + (debug ? key : "|\n") + sep +
            "      6 |   |   |   |   |   |   |   |   |\n" + sep +
            "      5 |   |   |   |   |   |   |   |   |   Black (44000, 36000)  PNBRQ\n" + sep +
            "      4 |   |   |   |   |   |   |   |   |   White (44000, 36000)  PNBRQ\n" + sep +
            "      3 |   |   |   |   |   |   |   |   |\n" + sep +
            "      2 | P | P | P | P | P | P | P | P |" + (debug ? "   Index: 63" : "") + "\n" +
            sep + "    > 1 | R | N | B | Q | K | B | N | R |" +
            (debug ? "   MateThreat: 0 0" : "") + "\n" + sep +
            "          a   b   c   d   e   f   g   h\n";
        EXPECT_EQ(Shown(p.get(), verbosity), expected) << "verbosity " << verbosity;
    }

    const int debug = DebugLevel + 1;
    // With one pawn each, the index is the pawn bit 1 plus 32, which is added when both sides have
    // material. The null move gives Black the turn and so moves the marker to rank 8.
    PositionPtr q = FromEPD("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    DoNull(q.get());
    std::string out = Shown(q.get(), debug);
    EXPECT_NE(out.find("    > 8 |"), std::string::npos);
    EXPECT_NE(out.find("|   Index: 33\n"), std::string::npos);
    EXPECT_NE(out.find("|   White ( 1000,     0)  P....\n"), std::string::npos);
    // Taking the null move back has to restore the en-passant square, which the board draws as <E>
    // on d6.
    UndoNull(q.get());
    out = Shown(q.get(), debug);
    EXPECT_NE(out.find("      6 |   |   |   |<E>|"), std::string::npos);
    PositionPtr lone = FromEPD("4k3/8/8/8/8/8/8/R3K3 w - -");
    out = Shown(lone.get(), debug);
    EXPECT_NE(out.find("|   Index: 8\n"), std::string::npos); // one side without pieces: no +32
}

// Only the board array and the sides' occupancy masks are edited by hand; RecalcAttacks has to
// derive the rest from them. White loses a queen, 44000 - 11000 = 33000, and signature bit 16,
// which leaves 15. Black gains a queen for 55000 and gives up a pawn.
TEST(Position, RecalcAttacksAfterEditing) {
    PositionPtr p(InitialPosition());
    p->piece[d1] = 0;
    p->mask[White][0] &= ~SetMask(d1);
    p->piece[d4] = -Queen;
    p->mask[Black][0] |= SetMask(d4);
    // Were the pawn left in place, the second queen would be a promoted piece with no missing
    // pawn, and the legality check below would give a reason.
    p->piece[d7] = 0; // the pawn that became the second queen
    p->mask[Black][0] &= ~SetMask(d7);
    RecalcAttacks(p.get());
    EXPECT_EQ(p->material[White], 33000);
    EXPECT_EQ(p->material[Black], 55000 - Value[Pawn]);
    EXPECT_EQ(p->material_signature[White], 15);
    EXPECT_EQ(IllegalPositionReason(p.get()), nullptr);
    ExpectConsistent(p.get(), "edited");
}

} // namespace

namespace {
using namespace board_test;

// Garbage and mutated texts: each is either rejected or gives a consistent position whose moves
// can be generated and played.
TEST(Position, HostileTextNeverBreaksTheSetUp) {
    // Starting from valid texts, a few small edits often leave something the set-up accepts, which
    // pure noise would hardly ever do.
    const std::string seeds[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - bm Kb6; am Ka4;",
    };
    const char alphabet[] = "pnbrqkPNBRQK12345678/- wbKQkqa1h8e3;\t\"xyz90";
    std::mt19937 rng(99);
    HeapPtr h = NewHeap();
    int accepted = 0;
    for (int i = 0; i < 4000; i++) {
        std::string text = seeds[i % 3];
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; e++) {
            // The place may be one past the last character. That is valid for an insertion, but
            // erasing and replacing need a character there, hence their size checks.
            size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
            case 0:
                text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
            }
        }
        // Every tenth text is cut to a random prefix, possibly an empty one. Every fiftieth is
        // then overwritten with random bytes as well, and as it is passed as a C string it ends at
        // its first zero byte.
        if (i % 10 == 0) text = text.substr(0, rng() % (text.size() + 1));
        if (i % 50 == 0)
            for (char &c : text)
                c = char(rng() % 256);
        testing::internal::CaptureStdout();
        Position *p = CreatePositionFromEPD(text.c_str());
        testing::internal::GetCapturedStdout();
        if (!p) continue;
        accepted++;
        // Takes ownership, so p is freed at the end of the round and also when an assertion or the
        // return below leaves the test.
        PositionPtr owned(p);
        // Read before a move is made, because a move can change en_passant while the later checks
        // still need to know about the set-up.
        const bool setupEP = p->en_passant != 0;
        ExpectConsistent(p, text, setupEP);
        ASSERT_EQ(IllegalPositionReason(p), nullptr) << text;
        SearchFully(p, 0, 2, h.get());
        for (move_t m : Legal(p)) {
            DoMove(p, m);
            ExpectConsistent(p, text + " after a move", setupEP);
            UndoMove(p, m);
            // A fatal assertion in a helper leaves only that helper, so the loop has to stop by
            // itself.
            if (HasFatalFailure()) return;
        }
    }
    // If nearly all texts were refused, the checks in the loop would hardly run, so more than 500
    // of the 4000 must get through.
    EXPECT_GT(accepted, 500);
}

} // namespace

namespace {
using namespace board_test;

// Neutral and White are both 0 and e4 is square 28 (3 x 8 + 4), which gives the call in the
// pattern. The (.|\n)* parts span lines, so the call, the board with its key and the move list
// must come out in that order.
TEST(Position, InconsistentCellPanicsWithTheBoardAndMoveList) {
    PositionPtr p(InitialPosition());
    // Puts one move in the log, so that the printed list has g1f3 to end on.
    DoMove(p.get(), MakeMove(g1, f3, 0));
    // The diagnostics go to standard output; the death test reads standard error.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            AtkSet(p.get(), Neutral, White, e4);
        },
        "AtkSet\\(0, 0, 28\\)(.|\n)*Hashkey(.|\n)*g1f3\n");
}

} // namespace
