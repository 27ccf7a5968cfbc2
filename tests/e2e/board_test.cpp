// Board commands through the built program: display, EPD set-up and its rejections, perft, bench.
#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.h"

namespace {

// Feeds command scripts to the built program and checks its exit code and printed text. Board cuts
// one diagram out of the output, starting at the first separator at or after a given offset. Tests
// that expect a rejection print the board before and after the bad command, use the position of
// the error message to find the second diagram, and compare the two. Here the board is known only
// through its printed form, so changes to the display layout affect nearly every test.
const std::string Separator = "        +---+---+---+---+---+---+---+---+\n";

// The board display that follows the n-th prompt-terminated "d" (whole text between separators).
std::string Board(const e2e::Result &r, size_t from = 0) {
    // If no separator is found, start is npos and the second search fails too; either way the
    // result is an empty string. Two empty strings compare equal, so callers should also check the
    // content of at least one board.
    size_t start = r.out.find(Separator, from);
    size_t end = r.out.find("          a   b   c   d   e   f   g   h\n", start);
    if (start == std::string::npos || end == std::string::npos) return "";
    return r.out.substr(start, end - start);
}

TEST(BoardCommands, DisplaysTheInitialPosition) {
    // The key, the signature index and the mate threats only above the default verbosity.
    e2e::Result plain = e2e::RunVelk("d\n");
    // The ">" stands beside the first rank of the side to move: rank 1 for White, rank 8 for
    // Black.
    EXPECT_NE(Board(plain).find("    > 1 | R | N | B | Q | K | B | N | R |\n"), std::string::npos)
        << plain.out;
    for (const char *field : {"Hashkey", "Index", "MateThreat"})
        EXPECT_FALSE(plain.Has(field)) << field;
    e2e::Result r = e2e::RunVelk("verbose 10\nd\n");
    EXPECT_EQ(r.exit_code, 0);
    std::string board = Board(r);
    EXPECT_NE(board.find("      8 |*R*|*N*|*B*|*Q*|*K*|*B*|*N*|*R*|\n"), std::string::npos);
    EXPECT_NE(board.find("    > 1 | R | N | B | Q | K | B | N | R |   MateThreat: 0 0\n"),
              std::string::npos);
    EXPECT_NE(board.find("|   Index: 63\n"), std::string::npos);
    EXPECT_NE(board.find("|   Black (44000, 36000)  PNBRQ\n"), std::string::npos);
    EXPECT_NE(board.find("|   White (44000, 36000)  PNBRQ\n"), std::string::npos);
    // Matched by shape only, so the test does not depend on a particular key.
    EXPECT_TRUE(std::regex_search(board, std::regex("\\|   Hashkey: [0-9a-f]+\n")));
    // The diagrams come from two separate runs and include the hash key, so their equality also
    // needs the keys to be the same each time the program starts.
    e2e::Result s = e2e::RunVelk("verbose 10\nshow\n");
    EXPECT_EQ(Board(s), board);
}

TEST(BoardCommands, EpdSetsUpAndReportsBestMoves) {
    e2e::Result r = e2e::RunVelk("epd 4k3/8/8/8/8/8/8/4K3 b - - bm Kd7;\nd\n");
    EXPECT_TRUE(r.Has("best move is Kd7\n"));
    EXPECT_TRUE(r.Has("    > 8 |   |   |   |   |*K*|   |   |   |\n"));
    // White may capture on f6 in passing, and the display marks that empty square with <E>.
    e2e::Result ep =
        e2e::RunVelk("epd rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3\nd\n");
    EXPECT_TRUE(ep.Has("      6 |   |   |   |   |   |<E>|   |   |\n"));
}

TEST(BoardCommands, IllegalEpdLeavesTheGameAlone) {
    // Each text breaks a different rule. In the fourth, the queen on e2 attacks e8 along the open
    // file although White is to move; in the fifth, rank 8 describes twelve squares.
    const struct {
        const char *epd;
        const char *message;
    } cases[] = {
        {"8/8/8/8/8/8/8/8 w - -", "Illegal position: White has no king\n"},
        {"4k3/8/8/8/8/8/8/4K2K w - -", "Illegal position: White has more than one king\n"},
        {"4k3/8/8/8/8/8/8/4K1p1 w - -", "Illegal position: pawn on the first or last rank\n"},
        {"4k3/8/8/8/8/8/4Q3/4K3 w - -", "Illegal position: Black is in check with White to move\n"},
        {"rnbqkbnrpppp/8 w", "Illegal position: rank 8 has more than eight squares\n"},
        {"4k3/8/8/8/8/8/8/4K3 x - -", "Illegal position: the side to move is not w or b\n"},
    };
    for (const auto &c : cases) {
        // A game with a move played, then the bad text: the board and the game go on unchanged.
        e2e::Result r = e2e::RunVelk(std::string("force\ne4\nd\nepd ") + c.epd + "\nd\ne5\nd\n");
        EXPECT_EQ(r.exit_code, 0) << c.epd;
        EXPECT_TRUE(r.Has(c.message)) << c.epd << "\n" << r.out;
        // The first diagram was printed before the bad text, and searching on from the message
        // finds the one printed after it.
        size_t first = r.out.find(Separator);
        std::string before = Board(r, first);
        size_t second = r.out.find(c.message);
        ASSERT_NE(second, std::string::npos);
        std::string after = Board(r, second);
        EXPECT_EQ(before, after) << c.epd;
        // The marker at rank 8 shows that e4 was played, so the comparison covers a game in
        // progress, not just the initial position. The later e5 works only if that game survived.
        EXPECT_NE(before.find("    > 8 |"), std::string::npos) << c.epd;
        EXPECT_TRUE(r.Has("      5 |   |   |   |   |*P*|   |   |   |"))
            << c.epd; // ...e5 was accepted
    }
}

TEST(BoardCommands, AmbiguousMoveIsRejectedAndTheBoardStays) {
    // The knights on b1 and f1 both reach d2, and the rooks on a3 and h3 both reach e3, so "Nd2"
    // and "Re3" each have two readings.
    const std::string setup = "force\nepd 4k3/8/8/8/8/R6R/7K/1N3N2 w - -\nd\n";
    // The same script runs in console and interface mode; only the wording of the rejection
    // differs.
    const struct {
        const char *mode;
        const char *nd2, *re3;
    } cases[] = {
        {"", "Ambiguous move: Nd2\n", "Ambiguous move: Re3\n"},
        {"xboard\n", "Illegal move (ambiguous): Nd2\n", "Illegal move (ambiguous): Re3\n"},
    };
    for (const auto &c : cases) {
        e2e::Result r = e2e::RunVelk(c.mode + setup + "Nd2\nRe3\nd\nNbd2\nKe7\nRhe3\nd\n");
        EXPECT_TRUE(r.Has(c.nd2)) << r.out;
        EXPECT_TRUE(r.Has(c.re3)) << r.out;
        size_t first = r.out.find(Separator);
        // Starting from the second rejection finds the diagram printed after both bad moves. The
        // search for the last one jumps 1000 characters further so that it does not stop inside
        // this diagram.
        size_t second = r.out.find(Separator, r.out.find(c.re3));
        EXPECT_EQ(Board(r, first), Board(r, second)) << r.out;
        // With the piece named, the moves are played.
        std::string last = Board(r, r.out.find(Separator, second + 1000));
        // Rhe3 moves the h-rook and leaves the other on a3; Nbd2 likewise leaves the knight on f1,
        // which the next check confirms.
        EXPECT_NE(last.find("      3 | R |   |   |   | R |   |   |   |"), std::string::npos)
            << r.out;
        EXPECT_NE(last.find("      1 |   |   |   |   |   | N |   |   |"), std::string::npos)
            << r.out;
    }
}

TEST(BoardCommands, PerftCountsAndUsage) {
    // Depth 0 counts the position itself, giving 1. A missing depth and the word "deep" each print
    // the usage line, hence the count of two. The last perft runs on the position set by epd, not
    // on the initial one.
    e2e::Result r = e2e::RunVelk("perft 3\nperft 0\nperft\nperft deep\nepd "
                                 "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\nperft 2\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("Perft\\(3\\): 8902 terminal positions in [0-9.e+-]+ secs \\(")));
    EXPECT_TRUE(r.Has("Perft(0): 1 terminal positions in "));
    EXPECT_EQ(r.Count("Usage: perft <depth>\n"), 2);
    EXPECT_TRUE(r.Has("Perft(2): 191 terminal positions in "));
}

TEST(BoardCommands, BenchReportsItsRate) {
    e2e::Result r = e2e::RunVelk("bench\nd\n");
    EXPECT_EQ(r.exit_code, 0);
    // The times vary from run to run, so only their form is checked. The rate may read "inf",
    // which a measured time of zero would give.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("Nf3: [0-9.e+-]+ secs, [0-9.e+inf]+ moves/sec\n")));
    EXPECT_TRUE(
        r.Has("    > 1 | R | N | B | Q | K | B | N | R |")); // the game position is untouched
}

} // namespace
