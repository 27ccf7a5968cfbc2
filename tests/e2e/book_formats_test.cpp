// Polyglot books, the book check and the run-time hash size, through the built program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/domove.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/polyglot.h"
#include "e2e_support.h"

namespace {

// After 1.h4 a5 the shipped book has nothing: a Polyglot book there is asked.
const char OutOfOwnBook[] = "new\nforce\nh4\na5\n";

// Writes small.bin: after 1.h4 a5 the moves Rh3 (weight 5) and Nf3 (weight 0).
void WriteSmallBook(const e2e::TempDir &dir) {
    Position *p = InitialPosition();
    // Each move is played before the next is parsed, because SAN is read against the current
    // position.
    for (const char *san : {"h4", "a5"})
        DoMove(p, ParseSAN(p, san));
    uint64_t key = PolyglotKey(p);
    // The entry under key + 1 belongs to another position, so e4 must not show up in the listing.
    // The entries are in ascending key order, as Polyglot books are searched by key.
    std::vector<PolyglotEntry> entries = {{key, PolyglotMove(ParseSAN(p, "Rh3")), 5, 0},
                                          {key, PolyglotMove(ParseSAN(p, "Nf3")), 0, 0},
                                          {key + 1, PolyglotMove(ParseSAN(p, "e4")), 9, 0}};
    FreePosition(p);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(WritePolyglotBook((dir.path() + "/small.bin").c_str(), entries));
}

TEST(PolyglotDialogue, ConsoleCommandListsAndPlaysTheBook) {
    e2e::TempDir dir;
    WriteSmallBook(dir);
    e2e::Options o;
    o.dir = dir.path();
    o.input = std::string("polybook small.bin\n") + OutOfOwnBook + "book\ngo\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Polyglot book: small.bin\n")) << r.out;
    EXPECT_TRUE(r.Has("\tPolyglot book small.bin\n\tmove   weight prop\n"
                      "\t  Rh3       5 100\n\t  Nf3       0   0\n\n"))
        << r.out;
    EXPECT_TRUE(r.Has("Book move found: 2. Rh3\n")) << r.out;

    o.input = std::string("polybook small.bin\npolybook off\npolybook\n") + OutOfOwnBook + "book\n";
    e2e::Result off = e2e::RunVelk(o);
    EXPECT_EQ(off.Count("Polyglot book: off\n"), 2) << off.out; // the switch and the question
    EXPECT_FALSE(off.Has("\tPolyglot book")) << off.out;

    o.input = "polybook missing.bin\n";
    e2e::Result missing = e2e::RunVelk(o);
    EXPECT_TRUE(missing.Has("Can't open Polyglot book missing.bin: No such file or directory\n"))
        << missing.out;
}

TEST(PolyglotDialogue, StartUpKeyServesTheBookUnderXBoard) {
    e2e::TempDir dir;
    WriteSmallBook(dir);
    // The book comes from this key alone, as the input has no polybook command.
    dir.Write(".velkrc", "polybook=small.bin\n");
    e2e::Options o;
    o.dir = dir.path();
    o.input = std::string("xboard\n") + OutOfOwnBook + "go\n";
    o.close_input = false;
    o.steps = {{"quit\n", "move ", 0}};
    e2e::Result r = e2e::RunVelk(o);
    // Both spellings name the same rook move, in coordinates or in SAN.
    EXPECT_TRUE(r.Has("move h1h3\n") || r.Has("move Rh3\n")) << r.out;
}

TEST(PolyglotDialogue, UciBookFileOptionServesTheBook) {
    e2e::TempDir dir;
    WriteSmallBook(dir);
    e2e::Options o;
    o.dir = dir.path();
    // The missing file is set only after the search command, so its failure cannot affect the book
    // move.
    o.input = "uci\nsetoption name BookFile value small.bin\n"
              "position startpos moves h2h4 a7a5\ngo wtime 60000 btime 60000\n"
              "setoption name BookFile value missing.bin\nisready\nquit\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("option name BookFile type string default <empty>\n")) << r.out;
    EXPECT_TRUE(r.Has("bestmove h1h3")) << r.out;
    // A search would print its depth, so the absence of that line shows that the move came
    // straight from the book.
    EXPECT_FALSE(r.Has("info depth")) << r.out;
    EXPECT_TRUE(r.Has("info string BookFile missing.bin cannot be used\n")) << r.out;
}

TEST(PolyglotDialogue, BookupWritesAPolyglotBookOfTheGames) {
    e2e::TempDir dir;
    // White wins one game of three with 1.d4 and none with 1.e4. Black wins once each with d5, Nf6
    // and e5. Moves without a win get no entry, which leaves five.
    dir.Write("games.pgn", "[Result \"1-0\"]\n\n1. d4 d5 2. c4 1-0\n\n"
                           "[Result \"0-1\"]\n\n1. d4 Nf6 0-1\n\n"
                           "[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n"
                           "[Result \"0-1\"]\n\n1. e4 e5 0-1\n\n");
    e2e::Options o;
    o.dir = dir.path();
    o.input = "bookup games.pgn velk.bin\npolybook velk.bin\nforce\nbook\nd4\nbook\n";
    e2e::Result r = e2e::RunVelk(o);
    EXPECT_EQ(r.exit_code, 0);
    // d4 and c4 for White; d5, Nf6 and e5 for Black.
    EXPECT_TRUE(r.Has("Wrote 5 entries to velk.bin\n")) << r.out;
    EXPECT_FALSE(dir.Read("velk.bin").empty());
    // 1.e4 never won: White plays only 1.d4; Black answers it with either move, one win each.
    EXPECT_TRUE(r.Has("\tmove   weight prop\n\t   d4   65535 100\n\n")) << r.out;
    // Each reply has one win, so each gets half of 65535: 32767.5, rounded up to 32768.
    EXPECT_TRUE(r.Has("\t   d5   32768  50\n\t  Nf6   32768  50\n")) << r.out;
}

TEST(BookCheckDialogue, ShippedBookNoLongerLosesTheExchangeInTheSicilian) {
    // 5...d5 6.exd5 exd5 7.Bf4 Be6?? 8.Nc7+ forks king and rook.
    e2e::Result r = e2e::RunVelk(
        "force\ne4\nc5\nNf3\nNc6\nd4\ncxd4\nNxd4\ne6\nNb5\nd5\nexd5\nexd5\nBf4\nbook\n");
    EXPECT_EQ(r.exit_code, 0);
    size_t at = r.out.find("\t  Be6x ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The last four characters of the row are the right-aligned proportion. Comparing all four,
    // blanks included, keeps a value such as 10 or 100 from passing as 0.
    EXPECT_EQ(r.out.substr(r.out.find('\n', at) - 4, 4), "   0") << r.out;
}

TEST(BookCheckDialogue, ShippedBookPlaysTheMainLineOfTheDragon) {
    // 6.Be3 Nf6 is the main line, and a strong engine's choice; the check once marked it as
    // losing 3.6 pawns.
    e2e::Result r =
        e2e::RunVelk("force\ne4\nc5\nNf3\nNc6\nd4\ncxd4\nNxd4\ng6\nNc3\nBg7\nBe3\nbook\n");
    EXPECT_EQ(r.exit_code, 0);
    size_t at = r.out.find("\t  Nf6  ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GT(std::stoi(r.out.substr(r.out.find('\n', at) - 4, 4)), 0) << r.out;
}

TEST(HashDialogue, ConsoleCommandResizesTheTables) {
    e2e::Result r = e2e::RunVelk("ht 16m\nht\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.Has("Hashtable sizes: 32768 k, 1024 k, 1024 k (21, 15, 17 bits)\n")) << r.out;
    EXPECT_TRUE(r.Has("Hashtable sizes: 8192 k, 1024 k, 1024 k (19, 15, 17 bits)\n")) << r.out;
    EXPECT_TRUE(r.Has("Usage: ht <size>\n")) << r.out;
}

} // namespace
