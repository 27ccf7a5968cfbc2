// Chess960: castling with the king and rooks on any start files (set-up, generation, making and
// unmaking, notation), the start positions' numbering, and the published perft counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board_test_util.h"
#include "test_support.h"

using namespace board_test;

namespace {

// Chess960 rules for the guard's life.
class Chess960Rules {
  public:
    explicit Chess960Rules(bool on = true) : saved_(Chess960) { Chess960 = on; }
    ~Chess960Rules() { Chess960 = saved_; }
    Chess960Rules(const Chess960Rules &) = delete;
    Chess960Rules &operator=(const Chess960Rules &) = delete;

  private:
    bool saved_;
};

std::string SanList(Position *p) {
    std::string list;
    char san[16];
    for (move_t m : Legal(p))
        list += std::string(SAN(p, m, san)) + " ";
    return list;
}

// The board field of the FEN after the move (castling seen as the pieces land).
std::string BoardAfter(Position *p, move_t move) {
    DoMove(p, move);
    char squares[64], text[80];
    for (int sq = 0; sq < 64; sq++) {
        const int cell = p->piece[sq];
        squares[sq] = cell ? (cell > 0 ? PieceName[cell] : char(PieceName[-cell] - 'A' + 'a')) : 0;
    }
    PlacementText(squares, text);
    UndoMove(p, move);
    return text;
}

} // namespace

// The depth-3 counts of all 800 positions here; depth 5 in the release build's slices below.
TEST(Chess960Perft, EveryPositionAtDepthThree) {
    Chess960Rules rules;
    std::vector<PerftLine> lines = ReadPerftLines("chess960_perft.epd");
    ASSERT_EQ(lines.size(), 800u);
    HeapPtr h = NewHeap();
    for (const PerftLine &line : lines) {
        PositionPtr p = FromEPD(line.epd);
        ASSERT_TRUE(p);
        ASSERT_GE(line.counts.size(), 5u) << line.epd;
        for (int d = 1; d <= 3; d++)
            EXPECT_EQ(SearchFully(p.get(), 0, d, h.get()), line.counts[d - 1])
                << line.epd << " depth " << d;
    }
}

// Run by the release build as slices ("VELK_PERFT_SLICE=k/n": the lines i with i % n == k), the
// whole set takes minutes: 1.4e10 leaves.
TEST(DISABLED_Chess960Perft, EveryPositionAtDepthFive) {
    Chess960Rules rules;
    int slice = 0, slices = 1;
    if (const char *text = std::getenv("VELK_PERFT_SLICE")) {
        ASSERT_EQ(std::sscanf(text, "%d/%d", &slice, &slices), 2) << text;
    }
    ASSERT_TRUE(slices > 0 && slice >= 0 && slice < slices);
    std::vector<PerftLine> lines = ReadPerftLines("chess960_perft.epd");
    ASSERT_EQ(lines.size(), 800u);
    HeapPtr h = NewHeap();
    for (size_t i = size_t(slice); i < lines.size(); i += size_t(slices)) {
        PositionPtr p = FromEPD(lines[i].epd);
        ASSERT_TRUE(p);
        EXPECT_EQ(SearchFully(p.get(), 0, 5, h.get()), lines[i].counts[4]) << lines[i].epd;
    }
}

// Every square between king and rook and their destinations empty but for the two, no attack on
// the king's square or the squares it crosses or reaches, nor on its new square once the rook
// has left; king or rook may stay or swap.
TEST(Chess960Castling, LegalityAndTheBoardAfter) {
    Chess960Rules rules;
    struct Case {
        const char *epd;
        const char *san;   // the castle
        const char *after; // its board, "" when it is not legal
    } cases[] = {
        // The king stays on g1, the rook goes h1 -> f1.
        {"4k3/8/8/8/8/8/8/6KR w K - 0 1", "O-O", "4k3/8/8/8/8/8/8/5RK1"},
        // ... but not with f1 taken; an attack on f1 is no matter: only the rook goes there.
        {"4k3/8/8/8/8/8/8/5NKR w K - 0 1", "O-O", ""},
        {"4kr2/8/8/8/8/8/8/6KR w K - 0 1", "O-O", "4kr2/8/8/8/8/8/8/5RK1"},
        // The rook stays on f1, the king crosses it.
        {"4k3/8/8/8/8/8/8/4KR2 w K - 0 1", "O-O", "4k3/8/8/8/8/8/8/5RK1"},
        {"4k3/8/8/8/8/8/8/4KRN1 w K - 0 1", "O-O", ""},
        // King and rook swap squares.
        {"4k3/8/8/8/8/8/8/5KR1 w K - 0 1", "O-O", "4k3/8/8/8/8/8/8/5RK1"},
        {"4k3/8/8/8/8/8/8/2RK4 w Q - 0 1", "O-O-O", "4k3/8/8/8/8/8/8/2KR4"},
        // The king goes toward the middle on the queen's side: b1 -> c1, the rook a1 -> d1.
        {"4k3/8/8/8/8/8/8/RK6 w Q - 0 1", "O-O-O", "4k3/8/8/8/8/8/8/2KR4"},
        {"4k3/8/8/8/8/8/8/RK1N4 w Q - 0 1", "O-O-O", ""}, // the rook's new square taken
        {"4k3/8/8/8/8/8/8/RKN5 w Q - 0 1", "O-O-O", ""},  // the king's new square taken
        {"2r1k3/8/8/8/8/8/8/RK6 w Q - 0 1", "O-O-O", ""}, // the king's new square attacked
        {"3rk3/8/8/8/8/8/8/RK6 w Q - 0 1", "O-O-O", "3rk3/8/8/8/8/8/8/2KR4"}, // the rook's: fine
        {"1r2k3/8/8/8/8/8/8/RK6 w Q - 0 1", "O-O-O", ""},                     // in check
        // A long way: b1 -> g1 with the rook on h1; every square between must be empty and safe.
        {"4k3/8/8/8/8/8/8/1K5R w K - 0 1", "O-O", "4k3/8/8/8/8/8/8/5RK1"},
        {"4k3/8/8/8/8/8/8/1KN4R w K - 0 1", "O-O", ""},
        {"3rk3/8/8/8/8/8/8/1K5R w K - 0 1", "O-O", ""},
        // The rook screened the king's square from an attack along the rank: once it has gone,
        // the king stands in check.
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "O-O-O", ""},
        // The king from g1 to c1, the rook crossing an attacked b1.
        {"1r2k3/8/8/8/8/8/8/R5K1 w Q - 0 1", "O-O-O", "1r2k3/8/8/8/8/8/8/2KR4"},
        // Black, with one of two rooks named by its file: the other stands in the outer one's way.
        {"rr2k3/8/8/8/8/8/8/4K3 b a - 0 1", "O-O-O", ""},
        {"rr2k3/8/8/8/8/8/8/4K3 b b - 0 1", "O-O-O", "r1kr4/8/8/8/8/8/8/4K3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.epd);
        PositionPtr p = FromEPD(c.epd);
        ASSERT_TRUE(p);
        const move_t move = ParseSAN(p.get(), c.san);
        const std::string list = SanList(p.get());
        const bool listed = list.find(std::string(c.san) + " ") == 0 ||
                            list.find(" " + std::string(c.san) + " ") != std::string::npos;
        if (!*c.after) {
            EXPECT_EQ(move, 0);
            EXPECT_FALSE(listed) << list;
            continue;
        }
        ASSERT_NE(move, 0) << list;
        EXPECT_TRUE(listed) << list;
        EXPECT_TRUE(LegalMove(p.get(), move));
        EXPECT_EQ(BoardAfter(p.get(), move), c.after);
        Record before = Snap(p.get());
        DoMove(p.get(), move);
        ExpectConsistent(p.get(), "after the castle");
        EXPECT_EQ(p->castle & 3, 0);
        UndoMove(p.get(), move);
        ExpectSameRecord(p.get(), before, "undone");
    }
}

// X-FEN ("KQkq" for the outermost rooks, a file for an inner one) and Shredder-FEN ("HAha") read
// the same; the field is written back in X-FEN. Outside Chess960 only the standard homes count.
TEST(Chess960Castling, SetUpFieldsAndTheFieldWrittenBack) {
    struct Case {
        bool chess960;
        const char *epd;
        int castle;
        const char *field;
        const char *message;
    } cases[] = {
        {true, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 15, "KQkq", ""},
        {true, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", 15, "KQkq", ""},
        {true, "1r2k1r1/8/8/8/8/8/8/RR2K3 w BQk - 0 1", 2 | 4, "Bk", ""}, // Q: B came first
        {true, "rr2k3/8/8/8/8/8/8/RR2K3 w Bb - 0 1", 2 | 8, "Bb", ""},
        {true, "rr2k3/8/8/8/8/8/8/RR2K3 w Aa - 0 1", 2 | 8, "Qq", ""},
        {true, "4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, "KQ",
         "Castling rights kq dropped (king or rook not at home)\n"},
        {true, "4k3/8/8/8/8/8/8/R3K2R w HC - 0 1", 1, "K",
         "Castling rights C dropped (king or rook not at home)\n"},
        {true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, "KQkq", ""},
        {false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, "KQkq", ""},
        {false, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 0, "-",
         "Castling rights HFhf dropped (king or rook not at home)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.epd);
        Chess960Rules rules(c.chess960);
        testing::internal::CaptureStdout();
        PositionPtr p(CreatePositionFromEPD(c.epd));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->castle, c.castle);
        char field[9];
        CastlingField(p.get(), field);
        EXPECT_STREQ(field, c.field);
        ExpectConsistent(p.get(), "set up");
    }
}

// Coordinates write a castle as the king taking its own rook in Chess960 (the king's two squares
// otherwise) and read all three forms; SAN is "O-O" / "O-O-O".
TEST(Chess960Castling, Coordinates) {
    const char *epd = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1";
    for (bool on : {true, false}) {
        Chess960Rules rules;
        PositionPtr p = FromEPD(epd);
        ASSERT_TRUE(p);
        Chess960 = on;
        const move_t short_castle = ParseSAN(p.get(), "O-O");
        const move_t long_castle = ParseSAN(p.get(), "O-O-O");
        ASSERT_NE(short_castle, 0);
        ASSERT_NE(long_castle, 0);
        EXPECT_STREQ(IcsSan(short_castle), "e1g1"); // the rook stands on the king's new square
        EXPECT_STREQ(IcsSan(long_castle), on ? "e1b1" : "e1c1");
        for (const char *text : {"e1g1", "O-O", "0-0"})
            EXPECT_EQ(ParseGSAN(p.get(), text), short_castle) << text;
        for (const char *text : {"e1b1", "e1c1", "O-O-O"})
            EXPECT_EQ(ParseGSAN(p.get(), text), long_castle) << text;
        char san[16];
        EXPECT_STREQ(SAN(p.get(), long_castle, san), "O-O-O");
    }
}

// Random games from Chess960 start positions, castles taken whenever they are legal: every
// derived field stays right after each move and the take-backs restore the start exactly.
TEST(Chess960Castling, RandomGamesKeepEveryField) {
    Chess960Rules rules;
    std::mt19937 rng(960);
    int castles = 0;
    for (int game = 0; game < 60; game++) {
        char rank[9], epd[128];
        Chess960Rank(int(rng() % 960), rank);
        std::string black = rank;
        for (char &ch : black)
            ch = char(ch - 'A' + 'a');
        std::snprintf(epd, sizeof epd, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1",
                      black.c_str(), rank);
        PositionPtr p = FromEPD(epd);
        ASSERT_TRUE(p);
        Record start = Snap(p.get());
        std::vector<move_t> played;
        for (int ply = 0; ply < 80; ply++) {
            std::vector<move_t> moves = Legal(p.get());
            if (moves.empty()) break;
            move_t move = moves[rng() % moves.size()];
            for (move_t m : moves)
                if (m & CastleMoves) move = m;
            castles += (move & CastleMoves) != 0;
            DoMove(p.get(), move);
            played.push_back(move);
            ExpectConsistent(p.get(), std::string(epd) + " ply " + std::to_string(ply));
        }
        while (!played.empty()) {
            UndoMove(p.get(), played.back());
            played.pop_back();
        }
        ExpectSameRecord(p.get(), start, epd);
    }
    EXPECT_GT(castles, 60);
}

// Standard numbering: 518 is the standard position, the 960 placements are distinct, with the
// bishops on opposite colours and the king between the rooks.
TEST(Chess960StartPositions, Numbering) {
    struct Case {
        int n;
        const char *rank;
    } cases[] = {{0, "BBQNNRKR"}, {518, "RNBQKBNR"}, {959, "RKRNNQBB"}, {1, "BQNBNRKR"}};
    char rank[9];
    for (const Case &c : cases) {
        Chess960Rank(c.n, rank);
        EXPECT_STREQ(rank, c.rank) << c.n;
    }
    std::set<std::string> seen;
    for (int n = 0; n < 960; n++) {
        Chess960Rank(n, rank);
        const std::string r = rank;
        seen.insert(r);
        const size_t b1 = r.find('B'), b2 = r.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2) << r;
        const size_t k = r.find('K');
        EXPECT_LT(r.find('R'), k) << r;
        EXPECT_GT(r.rfind('R'), k) << r;
    }
    EXPECT_EQ(seen.size(), 960u);
}
