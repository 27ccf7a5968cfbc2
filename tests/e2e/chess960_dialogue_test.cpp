// Chess960 through each front end: the UCI option and king-takes-rook castling, the XBoard
// variant, the console's "new960", and games saved and loaded with their Variant and FEN tags.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

// King on e1 between rooks on b1 and g1 (and the same for Black), the d- and f-files open: both
// castles are one move away, and a rook on the open file attacks the other side's castling path.
const std::string Rooks = "1r2k1r1/ppp1p1pp/8/8/8/8/PPP1P1PP/1R2K1R1";

TEST(Chess960Dialogue, EachFrontEnd) {
    const std::string Uci = "uci\nsetoption name UCI_Chess960 value true\n";
    const std::string Xboard = "xboard\nprotover 2\nvariant fischerandom\n";
    struct Case {
        std::string input;
        std::string expected; // in the output
        std::string absent;   // never in the output ("" for no such text)
    } cases[] = {
        {"uci\n", "option name UCI_Chess960 type check default false\n", ""},
        // Sent and read as the king taking its own rook; the rook moves on from d1 after it.
        {Uci + "position fen " + Rooks + " w GBgb - 0 1\ngo depth 2 searchmoves e1b1\n",
         "bestmove e1b1", ""},
        {Uci + "position fen " + Rooks + " w KQkq - 0 1 moves e1b1 e8g8 d1d2\ngo depth 1\n",
         "bestmove ", "illegal"},
        // Standard chess keeps the king's two squares.
        {"uci\nposition fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1\n"
         "go depth 2 searchmoves e1g1\n",
         "bestmove e1g1", ""},
        {"xboard\nprotover 2\n", " variants=\"normal,fischerandom\" ", ""},
        {"xboard\nprotover 2\nvariant crazyhouse\n", "Error (unsupported variant): crazyhouse\n",
         ""},
        // Shredder-FEN from the interface, castles in SAN and as the king taking its rook.
        {Xboard + "force\nsetboard " + Rooks + " w GBgb - 0 1\nusermove O-O\nusermove e8b8\n" +
             "usermove f1f2\nusermove d8d7\nsetboard x\n",
         "Illegal position", "Illegal move"},
        {Xboard + "force\nsetboard " + Rooks + " w GBgb - 0 1\nusermove O-O-O\nusermove O-O-O\n",
         "Illegal move", ""},
        {"new960 518\n",
         "Chess960 start position 518: "
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n",
         ""},
        {"new960 959\n",
         "Chess960 start position 959: "
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1\n",
         ""},
        {"new960 960\n", "Usage: new960 [0-959]\n", ""},
        {"new960\n", "Chess960 start position ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        e2e::Result r = e2e::RunVelk(c.input + "quit\n");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.Has(c.expected)) << r.out;
        if (!c.absent.empty()) {
            EXPECT_FALSE(r.Has(c.absent)) << r.out;
        }
    }
}

// A Chess960 game is saved with its tags and castles and loads back as the same game; "new"
// returns to standard chess, whose games have neither tag.
TEST(Chess960Dialogue, GamesSavedAndLoaded) {
    e2e::TempDir dir;
    e2e::Options save;
    save.dir = dir.path();
    save.input = "new960 518\nforce\nepd " + Rooks + " w GBgb - 0 1\nO-O\nO-O-O\nsave g.pgn\n" +
                 "new\nforce\ne4\nsave s.pgn\nquit\n";
    e2e::Result saved = e2e::RunVelk(save);
    const std::string game = dir.Read("g.pgn");
    EXPECT_NE(game.find("[Variant \"Chess960\"]\n"), std::string::npos) << game;
    EXPECT_NE(game.find("[FEN \"" + Rooks + " w KQkq - 0 1\"]\n"), std::string::npos) << game;
    EXPECT_NE(game.find("1. O-O O-O-O"), std::string::npos) << game;
    const std::string standard = dir.Read("s.pgn");
    EXPECT_EQ(standard.find("[Variant"), std::string::npos) << standard;
    EXPECT_EQ(standard.find("[FEN"), std::string::npos) << standard;

    // Loaded at a console in standard chess: the tag switches the rules, the castles replay,
    // and Black's rook on d8 then moves.
    e2e::Options load;
    load.dir = dir.path();
    load.input = "load g.pgn\nforce\nRf2\nRd7\nsave h.pgn\nquit\n";
    e2e::Result loaded = e2e::RunVelk(load);
    EXPECT_FALSE(loaded.Has("Illegal move")) << loaded.out;
    const std::string again = dir.Read("h.pgn");
    EXPECT_NE(again.find("[Variant \"Chess960\"]\n"), std::string::npos) << again;
    EXPECT_NE(again.find("1. O-O O-O-O 2. Rf2 Rd7"), std::string::npos) << again;
}

} // namespace
