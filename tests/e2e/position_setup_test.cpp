// Impossible positions and dropped set-up fields through each front end's set-up command: the
// position is refused (or the field dropped) with one line in the front end's own form.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

TEST(PositionSetUp, EachFrontEndRefusesImpossiblePositionsWithTheReason) {
    const std::string Xboard = "xboard\nprotover 2\n";
    struct {
        std::string input;
        std::string line;
    } cases[] = {
        {"epd QQQQQQQQ/QQ6/8/8/8/8/8/K1k5 b - - 0 1\nd\n",
         "Illegal position: White has more promoted pieces (9) than missing pawns (8)\n"},
        {Xboard + "setboard 4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1\n",
         "# Illegal position: Black has more than 8 pawns\ntellusererror Illegal position\n"},
        {"uci\nposition fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n",
         "info string Illegal position: rank 6 has the digit 9\n"},
        {"epd 4k3/8/8/8/8/8/8/4K3 w KQkq -\n",
         "Castling rights KQkq dropped (king or rook not at home)\n"},
        {Xboard + "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1\n",
         "# En-passant square e3 dropped (no pawn has just passed it)\n"},
        {"uci\nposition fen 4k3/8/8/3pP3/8/8/8/4K3 b Qk d6 0 1\n",
         "info string Castling rights Qk (king or rook not at home) and en-passant square d6 (no "
         "pawn has just passed it) dropped\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        e2e::Result r = e2e::RunVelk(c.input);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.Has(c.line)) << r.out;
    }
    // The refused position leaves the one before: the board shown is the initial position.
    e2e::Result kept = e2e::RunVelk(cases[0].input);
    EXPECT_TRUE(kept.Has("| P | P | P | P | P | P | P | P |")) << kept.out;
}

} // namespace
