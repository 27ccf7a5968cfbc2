/*
 * Checks that moves and their texts convert into each other without loss, and that neither
 * direction disturbs the position. Two written forms are covered, SAN and plain coordinates, each
 * with its reader. Broad tests run over whole sets of positions, random games and published games,
 * where a written move has to read back as itself; tables of single cases fix the spellings that
 * are accepted, refused or ambiguous. A reader answers 0 when the text names no move, so tests
 * guard against an expected value that is 0 by mistake. Later tests cover the board placement text
 * and the caller's heap.
 */
#include "board/notation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/heap.h"
#include "board/movegen.h"
#include "board/position.h"
#include "test_support.h"

namespace {

// unique_ptr calls this only for a non-null pointer, so a position that could not be set up needs
// no special handling.
struct PositionDeleter {
    void operator()(Position *p) const { FreePosition(p); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;

// A function that returns a value cannot use ASSERT, so a bad text is only recorded as a failure
// and null is returned. Callers have to test the pointer before using it.
PositionPtr FromEPD(const std::string &epd) {
    PositionPtr p(CreatePositionFromEPD(epd.c_str()));
    EXPECT_NE(p, nullptr) << epd;
    return p;
}

std::vector<move_t> Legal(Position *p) {
    heap_t heap = AllocateHeap();
    LegalMoves(p, heap);
    // The moves are copied out before the heap is freed, so callers may make moves while they walk
    // the vector.
    std::vector<move_t> moves(heap->data + heap->current_section->start,
                              heap->data + heap->current_section->end);
    FreeHeap(heap);
    return moves;
}

std::string San(Position *p, move_t move) {
    char buffer[16];
    return SAN(p, move, buffer);
}

// Every field but the game log and the attack frames, which a trial move may grow (and write
// above the current entry); the current tables as they were.
bool SameRecord(const Position &a, const AtkFrame &tables, const Position &b) {
    // The comparison is bytewise, so fields that may differ for a good reason are first
    // overwritten in a copy of b: the log and frame pointers, which change when the storage grows,
    // and the log size. UseFrame then makes the copy refer to a's current frame.
    Position c = b;
    c.game_log = a.game_log;
    c.act_log = a.act_log;
    c.game_log_size = a.game_log_size;
    c.frames = a.frames;
    UseFrame(&c, a.frame);
    // What the copy papered over is checked separately: the current log entry must still be number
    // ply, the current frame must have the same index as before, and its tables must have the same
    // contents, wherever the storage now lies.
    return std::memcmp(&a, &c, sizeof(Position)) == 0 && b.act_log == b.game_log + b.ply &&
           b.frame - b.frames == a.frame - a.frames &&
           std::memcmp(&tables, b.frame, 2 * AtkTableBytes) == 0;
}

// Every legal move of p: both texts read back to the move, SAN texts are unique, the check and mate
// suffixes agree with the position after the move, and the position is left as it was.
void CheckNotationOfAllMoves(Position *p, const std::string &where) {
    // This copy is shallow and shares the frames with p, so the current attack tables are copied
    // apart from it; otherwise a changed table would be compared with itself.
    const Position before = *p;
    const AtkFrame tables = *Attacks(p);
    const std::vector<move_t> moves = Legal(p);
    std::set<std::string> texts;
    for (move_t move : moves) {
        const std::string san = San(p, move);
        // ASSERT, because every later result would be meaningless on a damaged position. It leaves
        // only this function, so a caller that goes on with the position has to ask HasFailure.
        ASSERT_TRUE(SameRecord(before, tables, *p)) << where << " after SAN " << san;
        EXPECT_TRUE(texts.insert(san).second) << where << ": two moves read " << san;
        EXPECT_EQ(ParseSAN(p, san.c_str()), move) << where << " SAN " << san;
        const std::string ics = IcsSan(move);
        EXPECT_EQ(ParseGSAN(p, ics.c_str()), move) << where << " coordinates " << ics;
        ASSERT_TRUE(SameRecord(before, tables, *p)) << where << " after reading " << san;

        DoMove(p, move);
        const bool check = InCheck(p, p->turn);
        // The turn has passed to the opponent, so this asks whether the checked side has no legal
        // reply. Without check, no reply is stalemate and gets no suffix.
        const bool mate = check && LegalMoves(p, nullptr) == 0;
        UndoMove(p, move);
        const char last = san.back();
        EXPECT_EQ(last == '+' || last == '#', check) << where << " " << san;
        EXPECT_EQ(last == '#', mate) << where << " " << san;
        if (PromoType(move)) {
            // The two blanks line the letters up with the piece types: Knight is 2 and picks N.
            const std::string suffix = std::string("=") + "  NBRQ"[PromoType(move)];
            EXPECT_NE(san.find(suffix), std::string::npos) << where << " " << san;
        }
    }
}

TEST(Notation, RoundTripOnPerftPositions) {
    const std::vector<std::string> positions = PerftPositions();
    // Keeps the test from passing on a missing or shortened list.
    ASSERT_GE(positions.size(), 40u);
    for (const std::string &epd : positions) {
        PositionPtr p = FromEPD(epd);
        if (!p) continue;
        CheckNotationOfAllMoves(p.get(), epd);
    }
}

// SAN with both from coordinates and without capture sign or suffix ("Ng1f3", "e7e8=N"): the
// reader takes the fullest disambiguation too.
TEST(Notation, ReadsFullyDisambiguatedSan) {
    for (const std::string &epd : PerftPositions()) {
        PositionPtr p = FromEPD(epd);
        if (!p) continue;
        for (move_t move : Legal(p.get())) {
            if (move & CastleMoves) continue;
            const int fr = MoveFrom(move), to = MoveTo(move);
            // Black men are stored as negative numbers, so the sign is dropped to get the type.
            const int type = p->piece[fr] < 0 ? -p->piece[fr] : p->piece[fr];
            std::string text;
            if (type != Pawn) text += PieceName[type];
            // File and rank are the remainder and quotient by 8: square 12 gives 'a' + 4 and '1' +
            // 1, which is e2.
            text +=
                {char('a' + fr % 8), char('1' + fr / 8), char('a' + to % 8), char('1' + to / 8)};
            if (PromoType(move)) text += {'=', PieceName[PromoType(move)]};
            EXPECT_EQ(ParseSAN(p.get(), text.c_str()), move) << epd << ": " << text;
        }
    }
}

TEST(Notation, RoundTripAlongRandomGames) {
    // The fixed seed makes a failure repeatable. The generator's raw output is fixed by the C++
    // standard, unlike that of the library distributions, so the remainder below picks the same
    // moves with every library.
    std::mt19937 rng(12345);
    const std::vector<std::string> positions = PerftPositions();
    ASSERT_FALSE(positions.empty());
    for (size_t game = 0; game < 48; game++) {
        PositionPtr p = FromEPD(positions[game % positions.size()]);
        if (!p) continue;
        for (int ply = 0; ply < 160; ply++) {
            const std::vector<move_t> moves = Legal(p.get());
            if (moves.empty()) break;
            CheckNotationOfAllMoves(p.get(),
                                    "game " + std::to_string(game) + " ply " + std::to_string(ply));
            // A failed ASSERT in the helper returns only from the helper; without this the game
            // would go on from a position that may be damaged.
            if (HasFailure()) return;
            DoMove(p.get(), moves[rng() % moves.size()]);
        }
    }
}

// The coordinates are the input that picks the move; san and ics are the two texts expected for
// it.
struct SanCase {
    const char *epd;
    const char *coordinates;
    const char *san;
    const char *ics;
};

class SanWriter : public ::testing::TestWithParam<SanCase> {};

TEST_P(SanWriter, WritesBothForms) {
    const SanCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    // The writer's input comes from the coordinate reader, so a fault there shows up here too; the
    // ASSERT keeps a 0 from reaching the writers.
    const move_t move = ParseGSAN(p.get(), c.coordinates);
    ASSERT_NE(move, 0) << c.coordinates;
    EXPECT_EQ(San(p.get(), move), c.san);
    EXPECT_STREQ(IcsSan(move), c.ics);
}

// Disambiguation takes the least that is enough: the file first (Nbd2), the rank if the file is
// shared (R1e3 with rooks on e1 and e6), and both if neither alone will do. The coordinate form
// marks captures with x, en passant included, and adds the promotion letter in upper case without
// an equals sign, so a7b8q comes back as a7xb8Q.
INSTANTIATE_TEST_SUITE_P(
    Examples, SanWriter,
    ::testing::Values(
        SanCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3", "g1f3"},
        SanCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4", "e2e4"},
        SanCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "b1d2", "Nbd2", "b1d2"},
        SanCase{"7k/8/4R3/8/8/8/8/K3R3 w - -", "e1e3", "R1e3", "e1e3"},
        SanCase{"8/7k/8/8/8/Q1Q5/8/2Q1K3 w - -", "a3b2", "Qab2", "a3b2"},
        // Both the file and the rank are shared: the full square is needed.
        SanCase{"8/7k/8/8/8/Q1Q5/8/Q3K3 w - -", "a3b2", "Qa3b2", "a3b2"},
        // The rival knight is pinned, so no disambiguation is written.
        SanCase{"4k3/8/8/8/4r3/8/4N3/1N2K3 w - -", "b1c3", "Nc3", "b1c3"},
        SanCase{"6k1/5ppp/8/8/8/8/8/4R1K1 w - -", "e1e8", "Re8#", "e1e8"},
        SanCase{"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6", "e5xd6"},
        SanCase{"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", "exd5", "e4xd5"},
        SanCase{"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", "axb8=Q+", "a7xb8Q"},
        SanCase{"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8n", "axb8=N", "a7xb8N"},
        SanCase{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O", "e1g1"},
        SanCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "O-O-O", "e8c8"},
        SanCase{"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "d8h4", "Qh4#",
                "d8h4"},
        SanCase{"4k3/8/8/8/8/8/4q3/4K3 w - -", "e1e2", "Kxe2", "e1xe2"}));

struct ReadCase {
    const char *epd;
    const char *text;
    const char *expected; // coordinates of the expected move, "" for none
};

// An empty text stands for no move and never reaches the reader.
move_t Expected(Position *p, const char *coordinates) {
    return *coordinates ? ParseGSAN(p, coordinates) : 0;
}

class SanReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SanReader, ReadsStrictSan) {
    const ReadCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    const move_t expected = Expected(p.get(), c.expected);
    // A mistyped coordinate text would read as 0 and turn the row into a test for rejection that
    // could pass for the wrong reason.
    if (*c.expected) {
        ASSERT_NE(expected, 0) << c.expected;
    }
    EXPECT_EQ(ParseSAN(p.get(), c.text), expected) << c.text;
}

// Both ways to promote are open here: a7 can capture on b8, and e7 can simply step to e8.
constexpr const char *Promote = "1n5k/P3P3/8/8/8/8/8/4K3 w - -";
// The queen side is clear as well, but White holds only the king-side right, so a refusal of long
// castling is due to the missing right alone.
constexpr const char *Corners = "r3k2r/8/8/8/8/8/8/R3K2R w K -";

// A bare e8 means a queen, but a suffix has to be an equals sign with an upper-case N, B, R or Q.
// Capture and check signs are not held against the move: Nbxd2+ reads as the quiet b1d2. Without a
// piece letter the mover is a pawn, which is why e2e4 reads and g1f3 does not. Two files alone
// name a pawn capture, so de fails when White has no pawn on the d-file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanReader,
    ::testing::Values(
        ReadCase{Promote, "axb8=Q+", "a7b8q"}, ReadCase{Promote, "axb8=Q", "a7b8q"},
        ReadCase{Promote, "e8=N", "e7e8n"}, ReadCase{Promote, "e8", "e7e8q"},
        ReadCase{Promote, "e8=R", "e7e8r"}, ReadCase{Promote, "e8Q", ""},
        ReadCase{Promote, "e8=K", ""}, ReadCase{Promote, "e8=", ""}, ReadCase{Promote, "e8=q", ""},
        ReadCase{Promote, "ab", "a7b8q"}, ReadCase{"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "ed", "e4d5"},
        ReadCase{"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "de", ""},
        ReadCase{"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "ed", "e5d6"},
        // Lower-case b is a file, never the bishop.
        ReadCase{"4k3/8/8/8/8/2n5/1P1B4/4K3 w - -", "bxc3", "b2c3"},
        ReadCase{"4k3/8/8/8/8/2n5/1P1B4/4K3 w - -", "Bxc3", "d2c3"},
        ReadCase{"4k3/8/8/8/8/2n5/1P1B4/4K3 w - -", "bc", "b2c3"},
        ReadCase{"4k3/8/8/8/8/2n5/1P1B4/4K3 w - -", "bc3", "b2c3"},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nbd2", "b1d2"},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nfd2", "f1d2"},
        // Both knights stand on the first rank: the rank names neither.
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "N1d2", ""},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nbxd2+", "b1d2"},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Ncd2", ""},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "nd2", ""},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nd", ""},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "N2", ""},
        ReadCase{"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nd2!", ""},
        ReadCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e2e4"},
        ReadCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", ""},
        ReadCase{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e5", ""},
        // Castling: only king side is allowed here.
        ReadCase{Corners, "O-O", "e1g1"}, ReadCase{Corners, "0-0", "e1g1"},
        ReadCase{Corners, "o-o+", "e1g1"}, ReadCase{Corners, "O-O-O", ""},
        ReadCase{Corners, "0-0-0", ""},
        // Castling written as a king move is read only while castling is allowed.
        ReadCase{Corners, "Kg1", "e1g1"}, ReadCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "Kg1", ""},
        ReadCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "O-O", ""},
        ReadCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "O-O-O", "e1c1"},
        ReadCase{"r3k2r/8/8/8/8/8/8/R3K2R b kq -", "O-O-O", "e8c8"},
        ReadCase{"r3k2r/8/8/8/8/8/8/R3K2R b kq -", "O-O", "e8g8"},
        ReadCase{"r3k2r/8/8/8/8/8/8/R3K2R b KQ -", "O-O", ""},
        // In check: no castling at all.
        ReadCase{"r3k2r/8/8/8/8/8/8/R3K1rR w KQkq -", "O-O", ""},
        ReadCase{"r3k2r/4R3/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", ""},
        // A pinned piece cannot make the move, so the other one is read.
        ReadCase{"4k3/8/8/8/4r3/8/4N3/1N2K3 w - -", "Nc3", "b1c3"}));

// The expected value is a move code rather than a text, since the reader that would translate the
// text is the one under test.
struct CoordCase {
    const char *epd;
    const char *text;
    move_t expected;
};

class CoordinateReader : public ::testing::TestWithParam<CoordCase> {};

TEST_P(CoordinateReader, ReadsLenientCoordinates) {
    const CoordCase &c = GetParam();
    PositionPtr p = FromEPD(c.epd);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ParseGSAN(p.get(), c.text), c.expected) << c.text;
}

constexpr const char *Pawn7 = "8/4P3/8/8/8/8/k7/4K3 w - -";

// Unlike SAN, a promotion without a letter is refused here: e7e8 gives 0, while the letter may be
// in either case. A hyphen or x between the squares is skipped, and squares off the board such as
// i1 or e9 give 0. Castling reads as the king's two squares or as O-O.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoordinateReader,
    ::testing::Values(
        CoordCase{Pawn7, "e7e8q", MakePromotion(e7, e8, Queen, 0)},
        CoordCase{Pawn7, "e7e8Q", MakePromotion(e7, e8, Queen, 0)},
        CoordCase{Pawn7, "e7e8n", MakePromotion(e7, e8, Knight, 0)},
        CoordCase{Pawn7, "e7e8R", MakePromotion(e7, e8, Rook, 0)},
        CoordCase{Pawn7, "e7e8b", MakePromotion(e7, e8, Bishop, 0)}, CoordCase{Pawn7, "e7e8", 0},
        CoordCase{Pawn7, "e7e8k", 0}, CoordCase{Pawn7, "e7e8x", 0},
        CoordCase{Pawn7, "e1e2", MakeMove(e1, e2, 0)},
        CoordCase{Pawn7, "e1-e2", MakeMove(e1, e2, 0)}, CoordCase{Pawn7, "e1e3", 0},
        CoordCase{Pawn7, "e2e4", 0}, CoordCase{Pawn7, "e1", 0}, CoordCase{Pawn7, "", 0},
        CoordCase{Pawn7, "i1e2", 0}, CoordCase{Pawn7, "e9e2", 0},
        CoordCase{"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5xd6", MakeMove(e5, d6, EnPassantMove)},
        CoordCase{"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", MakeMove(e5, d6, EnPassantMove)},
        CoordCase{Corners, "e1g1", WhiteShortCastle}, CoordCase{Corners, "O-O", WhiteShortCastle},
        CoordCase{Corners, "e1c1", 0}, CoordCase{Corners, "O-O-O", 0},
        CoordCase{Corners, "0-0-0", 0},
        CoordCase{"r3k2r/8/8/8/8/8/8/R3K2R b kq -", "e8c8", BlackLongCastle},
        CoordCase{"r3k2r/8/8/8/8/8/8/R3K2R b kq -", "o-o-o", BlackLongCastle},
        // The rook on f2 guards f1: no king-side castling by either spelling.
        CoordCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "e1g1", 0},
        CoordCase{"r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "O-O", 0}));

// Runs of empty squares are counted within a rank, never across its ends; the longest text (no
// empty square) fills the buffer exactly.
TEST(Notation, PlacementTextOfABoard) {
    const struct {
        std::vector<std::pair<int, char>> men;
        const char *text;
    } cases[] = {
        {{}, "8/8/8/8/8/8/8/8"},
        {{{a1, 'K'}, {h8, 'k'}}, "7k/8/8/8/8/8/8/K7"},
        {{{h1, 'R'}, {a8, 'r'}, {e4, 'P'}, {d4, 'p'}}, "r7/8/8/8/3pP3/8/8/7R"},
    };
    for (const auto &c : cases) {
        // A zero byte marks an empty square, so clearing the array gives the empty board.
        char squares[64] = {};
        for (const auto &[sq, letter] : c.men)
            squares[sq] = letter;
        // The longest text has 64 letters, 7 slashes and the terminating zero, 72 bytes in all.
        char text[72];
        PlacementText(squares, text);
        EXPECT_STREQ(text, c.text);
    }
    // Squares 0 to 31 are ranks 1 to 4, but the text starts at rank 8, so the upper-case half
    // comes last.
    char full[64];
    for (int sq = 0; sq < 64; sq++)
        full[sq] = sq < 32 ? 'P' : 'p';
    char text[72];
    PlacementText(full, text);
    EXPECT_STREQ(text, "pppppppp/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP");
}

// Hostile text: nothing is read out of bounds (checked by the sanitizer build) and nothing parses.
TEST(Notation, ReadersRejectGarbage) {
    PositionPtr p = FromEPD("4k3/8/8/8/8/8/8/1N2KN2 w - -");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ParseSAN(p.get(), ""), 0);
    EXPECT_EQ(ParseGSAN(p.get(), ""), 0);
    EXPECT_EQ(ParseSAN(p.get(), nullptr), 0);
    EXPECT_EQ(ParseGSAN(p.get(), nullptr), 0);

    // Two-character texts with every printable second character; White has no pawn here, so not
    // even a pair of files could name a capture.
    for (const char *letter : {"N", "K", "="}) {
        for (int c = 32; c < 127; c++) {
            const char text[3] = {letter[0], char(c), '\0'};
            EXPECT_EQ(ParseSAN(p.get(), text), 0) << text;
            EXPECT_EQ(ParseGSAN(p.get(), text), 0) << text;
        }
    }

    for (const std::string &fill :
         {std::string(1000, 'a'), std::string(1000, '1'), std::string(1000, 'N')}) {
        EXPECT_EQ(ParseSAN(p.get(), fill.c_str()), 0);
        EXPECT_EQ(ParseGSAN(p.get(), fill.c_str()), 0);
    }
    // A valid move followed by a long tail is still no SAN word.
    const std::string longMove = "Nbd2" + std::string(996, '+') + "x";
    EXPECT_EQ(ParseSAN(p.get(), longMove.c_str()), MakeMove(b1, d2, 0));
    // Nbd2 alone would be unambiguous, so the refusal is due to the exclamation marks.
    const std::string junk = "Nbd2" + std::string(996, '!');
    EXPECT_EQ(ParseSAN(p.get(), junk.c_str()), 0);
}

// A text that fits moves of two pieces names no move, whichever reader is used; naming one
// more coordinate, or a rival that cannot move, makes it a move again.
TEST(Notation, AmbiguousSanIsNoMove) {
    const struct {
        const char *epd;
        const char *text;
        bool ambiguous;
        const char *expected; // coordinates, "" for none
    } cases[] = {
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nd2", true, ""},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nxd2+", true, ""},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "Nbd2", false, "b1d2"},
        {"4k3/8/8/8/8/8/8/R3K2R w - -", "Rd1", false, "a1d1"}, // the king blocks the h-rook
        {"4k3/8/8/8/8/8/3K4/R6R w - -", "Rd1", true, ""},
        {"4k3/8/8/8/8/8/3K4/R6R w - -", "Rad1", false, "a1d1"},
        {"4k3/8/8/8/8/8/3K4/R6R w - -", "Rhd1", false, "h1d1"},
        // Two pawns capturing on the same square, and the capture shorthand with two targets.
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "d5", true, ""},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", "exd5", false, "e4d5"},
        {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - -", "dxc5", false, "d4c5"},
        {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - -", "de", false, "d4e5"},
        {"4k3/8/8/2p1p3/3P4/3P4/8/4K3 w - -", "dc", false, "d4c5"},
        {"4k3/8/8/2p5/3P4/2p5/3P4/4K3 w - -", "dc", true, ""},
        // Promotions that differ only in the piece are one move: the queen.
        {"1n5k/P3P3/8/8/8/8/8/4K3 w - -", "e8", false, "e7e8q"},
    };
    for (const auto &c : cases) {
        // Whatever the set-up prints is caught and dropped.
        testing::internal::CaptureStdout();
        PositionPtr p = FromEPD(c.epd);
        testing::internal::GetCapturedStdout();
        if (!p) {
            EXPECT_FALSE(c.ambiguous) << c.epd;
            continue;
        }
        const move_t expected = Expected(p.get(), c.expected);
        // Starts as the opposite of the wanted answer, so the reader has to write the flag in both
        // cases; leaving it untouched fails.
        bool ambiguous = !c.ambiguous;
        EXPECT_EQ(ParseSAN(p.get(), c.text, &ambiguous), expected) << c.epd << ": " << c.text;
        EXPECT_EQ(ambiguous, c.ambiguous) << c.epd << ": " << c.text;
        // The variant working on the caller's heap has to give the same move as the one above.
        heap_t heap = AllocateHeap();
        EXPECT_EQ(ParseSanWithHeap(p.get(), c.text, heap), expected) << c.text;
        FreeHeap(heap);
    }
}

// The readers leave the caller's move stack as they found it.
TEST(Notation, ReadersKeepTheCallersSections) {
    PositionPtr p = FromEPD("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    heap_t heap = AllocateHeap();
    // This entry is there before the readers run. Afterwards it must be the only one left, in the
    // same section, whatever the readers put above it meanwhile.
    AppendToHeap(heap, 4711);
    EXPECT_EQ(ParseSanWithHeap(p.get(), "Nf3", heap), MakeMove(g1, f3, 0));
    EXPECT_EQ(ParseGsanInternal(p.get(), "e2e4", heap), MakeMove(e2, e4, DoubleStepMove));
    EXPECT_EQ(heap->current_section, heap->sections_start);
    EXPECT_EQ(SectionSize(heap), 1u);
    EXPECT_EQ(heap->data[0], 4711);
    FreeHeap(heap);
}

} // namespace

namespace {

// Published suites write their solutions in SAN: every word must read as a move of its position.
TEST(Notation, ReadsEverySolutionOfTheTestSuites) {
    // The global is put back at the end of the test. The loops use EXPECT only, since a failed
    // ASSERT would return before that and leave later tests with the changed value.
    const int verbosity = Verbosity;
    Verbosity = 0; // the set-up announces every solution it reads
    for (const char *suite : {"wac.epd", "lct2.epd"}) {
        int lines = 0;
        for (const std::string &line : DataLines(TestData(suite))) {
            lines++;
            PositionPtr p = FromEPD(line.substr(0, line.find(';')));
            if (!p) continue;
            for (const char *op : {" bm ", " am "}) {
                size_t at = line.find(op);
                if (at == std::string::npos) continue;
                // Both operators are four characters long with their blanks. With the operator at
                // 50 and the semicolon at 57, the words start at 54 and are 57 - 50 - 4 = 3 long,
                // as in Qg6.
                std::string words = line.substr(at + 4, line.find(';', at) - at - 4);
                for (size_t start = 0; start < words.size();) {
                    size_t end = words.find(' ', start);
                    // The last word has no blank after it; ending it at size() puts the next start
                    // past the end, which finishes the loop. Doubled blanks give empty words,
                    // which are skipped.
                    if (end == std::string::npos) end = words.size();
                    const std::string word = words.substr(start, end - start);
                    if (!word.empty()) {
                        const move_t move = ParseSAN(p.get(), word.c_str());
                        EXPECT_NE(move, 0) << suite << ": " << word << " in " << line;
                        if (move) {
                            EXPECT_EQ(San(p.get(), move), word) << line;
                        }
                    }
                    start = end + 1;
                }
            }
        }
        // Lines are counted before the position is set up, so this shows that the file was there
        // and not cut short.
        EXPECT_GT(lines, 30) << suite;
    }
    Verbosity = verbosity;
}

} // namespace

namespace {

// Real games in canonical SAN: each move reads and is written back exactly as published,
// disambiguation and check or mate suffix included.
TEST(Notation, ReplaysPublishedGamesInCanonicalSan) {
    std::ifstream in(ShippedData("games.pgn"));
    ASSERT_TRUE(in.good()) << "test data missing: " << ShippedData("games.pgn");
    // Stays null until the first Event tag, so move text ahead of any game stops at the ASSERT
    // below instead of being read on no board.
    PositionPtr p;
    int games = 0, plies = 0;
    auto isResult = [](const std::string &w) {
        return w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*";
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '[') {
            // rfind with position 0 only matches at the start of the line. This tag alone begins a
            // new game; the other tags are skipped.
            if (line.rfind("[Event ", 0) == 0) {
                p.reset(InitialPosition());
                games++;
            }
            continue;
        }
        ASSERT_NE(p, nullptr);
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Move numbers such as 12. are skipped by their final dot, which needs a blank between
            // number and move: 1.e4 as one word would go to the reader whole.
            if (isResult(word) || word.back() == '.') continue;
            const move_t move = ParseSAN(p.get(), word.c_str());
            // ASSERT here and below, because each move is read on the board left by the one
            // before; after one wrong move the rest of the game would only add noise.
            ASSERT_NE(move, 0) << "game " << games << ": " << word;
            ASSERT_EQ(San(p.get(), move), word) << "game " << games;
            DoMove(p.get(), move);
            plies++;
        }
    }
    // An empty or shortened file would pass the loop without a complaint, so the totals have lower
    // limits.
    EXPECT_GT(games, 4000);
    EXPECT_GT(plies, 100000);
}

} // namespace
