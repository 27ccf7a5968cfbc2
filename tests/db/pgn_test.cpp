/*
 * Checks how games are scanned from PGN text, saved to it and loaded back. ScanAll drives the two
 * scanners, ScanHeader and then ScanMove until it stops, and hands the tokens to the scanner
 * tests. The save tests compare the written text with expected strings, and the round-trip tests
 * load a saved file and compare ply count and hash key with the position that was saved.
 * RandomGame supplies legal games from a seed, so a failing seed or round can be played again.
 * Positions are owned by the test that makes them and are released with FreePosition.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db_fixture.h"
#include "driver/commands.h"
#include "driver/state_machine.h"
#include "test_support.h"

namespace {

// Splits on newlines and drops them. A final newline adds no extra element, but a blank last line
// does: "*\n\n" gives "*" and "", which is why a saved game counts 12 lines and not 11.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// Text equal to the pattern where every "9" of the pattern stands for any digit.
bool Shaped(const std::string &text, const std::string &pattern) {
    // The equal size checked here is what makes pattern[i] valid for each i in the loop below.
    if (text.size() != pattern.size()) return false;
    // The cast keeps isdigit defined for bytes above 127, which may be negative as plain char.
    // With the pattern "99:99", "12:30" passes, while "1a:30" fails on the digit and "12.30" on
    // the colon.
    for (size_t i = 0; i < text.size(); i++)
        if (pattern[i] == '9' ? !isdigit((unsigned char)text[i]) : text[i] != pattern[i])
            return false;
    return true;
}

// One game as the scanners deliver it. ScanAll stores a game only after its header was read, so
// header_status is 0 in the returned vector.
struct ScannedGame {
    int header_status;
    PGNHeader header;
    std::vector<std::string> tokens;
};

// Reads every game of a file with the two scanners.
std::vector<ScannedGame> ScanAll(const std::string &path) {
    std::vector<ScannedGame> games;
    FILE *f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return games;
    // The reader keeps state outside the FILE, so it is reset before a new file; otherwise
    // something left from the previous file could show up in this one.
    ResetPGNReader();
    for (;;) {
        // Value-initialised, so the header starts with empty strings and zero ratings for each
        // game and nothing carries over from the game before.
        ScannedGame g{};
        g.header_status = ScanHeader(f, &g.header);
        if (g.header_status != 0) break;
        char token[16];
        // A non-zero return ends the game, whatever ended it: a result, the next tag line or the
        // end of the file. The following ScanHeader call then decides whether there is another
        // game.
        while (ScanMove(f, token, sizeof token) == 0)
            g.tokens.push_back(token);
        games.push_back(g);
    }
    fclose(f);
    return games;
}

using PgnTest = DbTest;

// The expected file has one line per game with fields split by '|'. Used here are field 1, the
// result, field 2, the number of half-moves, and field 6, the EPD of the final position.
TEST_F(PgnTest, TrickyCollectionReadsToTheRightMainLines) {
    std::ifstream expected_file(TestData("tricky_expected.txt"));
    std::vector<std::vector<std::string>> expected;
    for (std::string line; std::getline(expected_file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '|');) {
            // A field of blanks only is handled too: the first erase empties it, the search for
            // the last non-blank then gives npos, and npos + 1 wraps to 0, so the second erase
            // works on an empty string.
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            fields.push_back(f);
        }
        expected.push_back(fields);
    }
    // Guards against a truncated or misread data file, which could otherwise agree with an equally
    // short list of games.
    ASSERT_EQ(expected.size(), 5u);

    std::vector<ScannedGame> games = ScanAll(TestData("tricky.pgn"));
    ASSERT_EQ(games.size(), expected.size());
    for (size_t i = 0; i < games.size(); i++) {
        SCOPED_TRACE("game " + std::to_string(i + 1));
        EXPECT_STREQ(games[i].header.result, expected[i][1].c_str());
        // Every token the scanner hands out must be a main-line move.
        Position *p = Play(games[i].tokens);
        // Play has already turned the tokens into moves, so a token from a comment or variation
        // would disturb the position, and a lost one would show in this count.
        EXPECT_EQ(int(games[i].tokens.size()), std::stoi(expected[i][2]));
        Position *want = CreatePositionFromEPD(expected[i][6].c_str());
        ASSERT_NE(want, nullptr);
        // Placement, side to move and castling rights are compared one by one. En-passant state
        // and move counters are not part of this check.
        EXPECT_EQ(0, memcmp(p->piece, want->piece, sizeof p->piece));
        EXPECT_EQ(p->turn, want->turn);
        EXPECT_EQ(p->castle, want->castle);
        FreePosition(want);
        FreePosition(p);
    }
    EXPECT_STREQ(games[0].header.white, "Tester, Alice");
    EXPECT_STREQ(games[0].header.site, "");
    EXPECT_EQ(games[2].header.white_elo, 0);
}

TEST_F(PgnTest, ScannerSkipsCommentsVariationsNumbersAndGlyphs) {
    struct Case {
        const char *what;
        std::string movetext;
        std::vector<std::string> tokens;
    };
    // Far longer than the 16-byte token buffer, and made of a letter that can begin a move, so a
    // piece cut from the middle could be taken for a token.
    const std::string huge(3000, 'N');
    // Each case pairs movetext with the tokens that must remain. The overlong token has 18
    // characters and cannot fit in 15 plus the terminator; it must vanish whole, and the e5 behind
    // it must still be read.
    const Case cases[] = {
        {"comment over lines", "1. e4 {a comment\nNf3 over\nlines} e5 1-0\n", {"e4", "e5"}},
        {"nested variations over lines",
         "1. e4 (1. d4 (1. c4\n c5) d5) e5 (1... c5\n2. Nf3) 2. Nf3 1-0\n",
         {"e4", "e5", "Nf3"}},
        {"three dots", "1. e4 1... e5 2.Nf3 2...Nc6 0-1\n", {"e4", "e5", "Nf3", "Nc6"}},
        {"glyphs", "1. e4 $1 e5! 2. Nf3!? $14 Nc6?? 1/2-1/2\n", {"e4", "e5", "Nf3", "Nc6"}},
        {"castling with zeros", "1. e4 e5 2. 0-0 0-0-0 *\n", {"e4", "e5", "0-0", "0-0-0"}},
        {"comment after two blanks", "1. e4  {Nf3 was} e5  (1... c5) *\n", {"e4", "e5"}},
        {"comment glued to a move", "1. e4{best} e5(1... c5) *\n", {"e4", "e5"}},
        {"rest-of-line comment", "1. e4 ; Nf3 is fine\ne5 *\n", {"e4", "e5"}},
        {"overlong token passed over", "1. e4 Nf3Nf3Nf3Nf3Nf3Nf3 e5 *\n", {"e4", "e5"}},
        {"star ends like a result", "1. e4 * e5\n", {"e4"}},
        {"tokens longer than the line buffer",
         "1. e4 " + huge + " e5 " + huge + "\nNf3 *\n",
         {"e4", "e5", "Nf3"}},
    };
    for (const Case &c : cases) {
        Write("g.pgn", std::string("[Event \"x\"]\n\n") + c.movetext);
        std::vector<ScannedGame> games = ScanAll("g.pgn");
        // At least one game, not exactly one: in the star case "e5" is left over after the game
        // has ended. The comparison looks at the first game alone.
        ASSERT_GE(games.size(), 1u) << c.what;
        EXPECT_EQ(games[0].tokens, c.tokens) << c.what;
    }
}

TEST_F(PgnTest, HeaderTagsAreReadAndCut) {
    std::string long_name(100, 'n');
    // One file with many header oddities: text before the first tag, a backslash inside a value,
    // an empty value, a tag that is not stored, a tag without a value, and movetext with no blank
    // line above it.
    Write("g.pgn", "junk before\n\n[Event \"Big \\ Event\"]\n[Site \"\"]\n[White \"" + long_name +
                       "\"]\n[Black \"B\"]\n[Result \"1/2-1/2\"]\n[WhiteElo \"2412\"]\n"
                       "[BlackElo \"1999\"]\n[Opening \"ignored\"]\n[Round]\n1. e4 e5 1/2-1/2\n"
                       "[Event \"second\"]\n[Result \"0-1\"]\n\n1. d4 0-1\n");
    std::vector<ScannedGame> games = ScanAll("g.pgn");
    ASSERT_EQ(games.size(), 2u);
    const PGNHeader &h = games[0].header;
    EXPECT_STREQ(h.event, "Big \\ Event");
    EXPECT_STREQ(h.site, "");
    // The 100-character name must be cut to its first 63 characters and still be terminated, since
    // a std::string is built from it.
    EXPECT_EQ(std::string(h.white), long_name.substr(0, 63));
    EXPECT_STREQ(h.black, "B");
    EXPECT_STREQ(h.result, "1/2-1/2");
    EXPECT_STREQ(h.round, "");
    EXPECT_EQ(h.white_elo, 2412);
    EXPECT_EQ(h.black_elo, 1999);
    // Movetext straight below the tags is not lost.
    EXPECT_EQ(games[0].tokens, (std::vector<std::string>{"e4", "e5"}));
    EXPECT_STREQ(games[1].header.event, "second");
    // The second game has no rating tags, so the 2412 of the first must not reappear here.
    EXPECT_EQ(games[1].header.white_elo, 0);
    EXPECT_EQ(games[1].tokens, (std::vector<std::string>{"d4"}));
}

TEST_F(PgnTest, GameWithoutResultTokenEndsAtTheNextTagLine) {
    // The next game's tag words must not be played on as moves ("e4" here), and that game
    // must not be lost.
    Write("g.pgn", "[Event \"first\"]\n\n1. d4 d5 2. c4\n\n"
                   "[Event \"Open e4 Cup\"]\n[Result \"1-0\"]\n\n1. Nf3 Nf6 1-0\n"
                   "[Event \"third\"]\n1. e4 {no result}\n   [not a tag] c5\n");
    std::vector<ScannedGame> games = ScanAll("g.pgn");
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].tokens, (std::vector<std::string>{"d4", "d5", "c4"}));
    EXPECT_STREQ(games[1].header.event, "Open e4 Cup");
    EXPECT_STREQ(games[1].header.result, "1-0");
    EXPECT_EQ(games[1].tokens, (std::vector<std::string>{"Nf3", "Nf6"}));
    EXPECT_STREQ(games[2].header.event, "third");
    // Brackets begin a tag only at the start of a line. The third game's "[not a tag]" is
    // indented, so its words come out as tokens and the c5 after them is kept.
    EXPECT_EQ(games[2].tokens, (std::vector<std::string>{"e4", "[not", "a", "tag]", "c5"}));
}

TEST_F(PgnTest, SavedGameHasTheTagsMovesAndResultLine) {
    // ComputerSide decides which of the White and Black tags carries the program's name, so a test
    // that checks those tags has to set it first.
    ComputerSide = Black;
    Position *p = Play({"e4", "e5"});
    SaveGame(p, "s.pgn");
    std::vector<std::string> lines = Lines(Read("s.pgn"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "[Event \"Velk game\"]");
    EXPECT_EQ(lines[1], "[Site \"Your computer\"]");
    EXPECT_TRUE(Shaped(lines[2], "[Date \"9999.99.99\"]")) << lines[2];
    EXPECT_TRUE(Shaped(lines[3], "[Time \"99:99:99\"]")) << lines[3];
    EXPECT_EQ(lines[4], "[Round \"?\"]");
    EXPECT_EQ(lines[5], "[White \"Opponent\"]");
    EXPECT_EQ(lines[6], "[Black \"Velk 0.9.6-pre AB\"]");
    EXPECT_EQ(lines[7], "[Result \"*\"]");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "1. e4 e5 ");
    EXPECT_EQ(lines[10], "*");
    // The blank line after the result separates this game from whatever follows it in a file.
    EXPECT_EQ(lines[11], "");
    // Saving must leave the caller's position where it was, with both half-moves still made.
    EXPECT_EQ(p->ply, 2);
    FreePosition(p);
}

TEST_F(PgnTest, SavedGameCarriesTheEcoTagWhenClassified) {
    // The classified line ends at 1. e4 e5 while the game goes on with Nf3. The saved tag must
    // still be C20, so a position beyond the known line does not lose the classification.
    Write("eco.txt", "[C20 King's Pawn Game]\n1. e4 e5\n");
    ParseEcoPgn(const_cast<char *>("eco.txt"));
    ComputerSide = White;
    Position *p = Play({"e4", "e5", "Nf3"});
    SaveGame(p, "s.pgn");
    std::string text = Read("s.pgn");
    EXPECT_NE(
        text.find(
            "[Round \"?\"]\n[ECO \"C20\"]\n[White \"Velk 0.9.6-pre AB\"]\n[Black \"Opponent\"]\n"),
        std::string::npos)
        << text;
    FreePosition(p);
}

TEST_F(PgnTest, MateSavesTheResultAndTheGameEndText) {
    Position *p = Play({"f3", "e5", "g4", "Qh4#"});
    SaveGame(p, "s.pgn");
    std::string text = Read("s.pgn");
    // The expected text runs from the Result tag to the closing blank line, so the tag and the
    // line after the moves must agree on 0-1.
    EXPECT_NE(text.find("[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# \n0-1 {Black mates}\n\n"),
              std::string::npos)
        << text;
    FreePosition(p);
}

TEST_F(PgnTest, NothingIsWrittenForAGameWithoutMoves) {
    Position *p = InitialPosition();
    SaveGame(p, "s.pgn");
    EXPECT_FALSE(Exists("s.pgn"));
    FreePosition(p);
}

// A failed save says why and leaves the file that was there as it was: a blocked temporary
// name, a full device, a file-size limit reached in the middle of the game.
TEST_F(PgnTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    // The captured output is compared whole below, so the classification data has to be there:
    // without it, a message per ply would be mixed in.
    WriteEcoDb();
    Position *p = Play({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"});
    const std::string old_game = std::string(3000, 'x') + "\n";
    Write("s.pgn", old_game);
    // A directory under the temporary name makes opening it for writing fail with EISDIR, which is
    // the reason quoted in the expected message.
    ASSERT_EQ(mkdir("s.pgn.tmp", 0755), 0);
    testing::internal::CaptureStdout();
    SaveGame(p, "s.pgn");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't save game to s.pgn: Is a directory\n");
    EXPECT_EQ(Read("s.pgn"), old_game);
    // Removed again so that the later saves can create their temporary file under this name.
    rmdir("s.pgn.tmp");

    testing::internal::CaptureStdout();
    // /dev/full opens normally and fails on writing with ENOSPC, so this covers an error that
    // appears after the file was opened.
    SaveGame(p, "/dev/full");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't save game to /dev/full: No space left on device\n");

    // The limit lets the headers through and stops the moves.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, the write fails with an error instead, and SaveGame gets to handle it.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered; the hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveGame(p, "s.pgn");
    // Limit and handler are put back before the checks, so a failing check cannot leave the rest
    // of the test program unable to write files beyond 100 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(Read("s.pgn"), old_game);
    EXPECT_FALSE(Exists("s.pgn.tmp"));
    EXPECT_EQ(p->ply, 6);

    // The same save without obstacles must succeed silently and replace the 3000 characters of the
    // old file, which shows that the failures left nothing behind that blocks it.
    testing::internal::CaptureStdout();
    SaveGame(p, "s.pgn");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(Read("s.pgn").find("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 \n*\n"), std::string::npos);
    FreePosition(p);
}

// A reproducible random legal game; stops early at mate or stalemate.
std::vector<move_t> RandomGame(Position *p, int plies, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed. Taking rng() % n directly avoids
    // the library distributions, whose results may differ between implementations.
    std::mt19937 rng(seed);
    std::vector<move_t> played;
    heap_t heap = AllocateHeap();
    for (int i = 0; i < plies; i++) {
        PushSection(heap);
        int n = LegalMoves(p, heap);
        // No legal move means mate or stalemate. The section is popped on this path as well, so
        // pushes and pops stay balanced, and the caller may get fewer moves than it asked for.
        if (n == 0) {
            PopSection(heap);
            break;
        }
        // The moves of this ply start at the section's start, not at index 0. The chosen move is
        // copied out before PopSection gives the section up.
        move_t move = heap->data[heap->current_section->start + rng() % n];
        PopSection(heap);
        DoMove(p, move);
        played.push_back(move);
    }
    FreeHeap(heap);
    return played;
}

TEST_F(PgnTest, SavedGamesLoadBackToTheSameMovesAndLinesBreakAfterColumn67) {
    Write("Eco.db", "ATRE"); // an empty classification: no ECO tag and no message per ply
    // Lengths run from 67 half-moves for seed 1 to 200 for seed 20, long enough to reach the third
    // number width used below.
    for (unsigned seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Position *p = InitialPosition();
        std::vector<move_t> played = RandomGame(p, 60 + seed * 7, seed);
        SaveGame(p, "r.pgn");

        // The line breaks follow the column estimate: number widths 3, 4, 5 by ply.
        Position *replay = InitialPosition();
        std::string expected_moves;
        int w = 0;
        for (size_t i = 0; i < played.size(); i++) {
            if (i % 2 == 0) {
                expected_moves += std::to_string(i / 2 + 1) + ". ";
                // The widths are estimates, not real lengths. At i = 18 the text "10. " has four
                // characters but counts 3, and at i = 100 "51. " also has four but counts 5. The
                // expected text must use the same numbers or its breaks move.
                w += i <= 18 ? 3 : i <= 98 ? 4 : 5;
            }
            char san[16];
            // SAN describes a move from the position before it is made, so replay is advanced at
            // the end of the loop body.
            SAN(replay, played[i], san);
            expected_moves += std::string(san) + " ";
            w += int(strlen(san)) + 1;
            // Tested after each move is added: a count of 67 stays on the line and 68 breaks it.
            // The newline follows the blank after the move and the count restarts at 0.
            if (w > 67) {
                expected_moves += "\n";
                w = 0;
            }
            DoMove(replay, played[i]);
        }
        std::string text = Read("r.pgn");
        // The tags end at the first blank line; adding 2 steps over both newlines to the first
        // character of the movetext.
        size_t body = text.find("\n\n") + 2;
        EXPECT_EQ(text.substr(body, expected_moves.size()), expected_moves);
        FreePosition(replay);

        Position *loaded = InitialPosition();
        LoadGame(loaded, "r.pgn");
        // An assertion, because the loop below indexes the loaded game's log by p->ply and must
        // not run past a shorter game.
        ASSERT_EQ(loaded->ply, p->ply);
        for (int i = 0; i < p->ply; i++)
            EXPECT_EQ(loaded->game_log[i].move, played[i]);
        EXPECT_EQ(loaded->hkey, p->hkey);
        FreePosition(loaded);
        FreePosition(p);
    }
}

TEST_F(PgnTest, GameFromASetUpPositionCarriesItsStartAndReplays) {
    Write("Eco.db", "ATRE");
    // Chosen so that the first move exd6 is an en-passant capture and a later one castles. Both
    // depend on state that the FEN tag has to carry, not just on the placement.
    const char start[] = "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6";
    Position *p = CreatePositionFromEPD(start);
    ASSERT_NE(p, nullptr);
    for (const char *m : {"exd6", "Kd7", "O-O-O"}) {
        move_t move = ParseSAN(p, m);
        ASSERT_NE(move, 0) << m;
        DoMove(p, move);
    }
    SaveGame(p, "s.pgn");
    std::string text = Read("s.pgn");
    // The start was given with four fields, so the saved FEN is expected to end in the default
    // counters 0 and 1.
    EXPECT_NE(text.find("[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"" + std::string(start) +
                        " 0 1\"]\n\n1. exd6 Kd7 2. O-O-O \n"),
              std::string::npos)
        << text;
    Position *loaded = InitialPosition();
    LoadGame(loaded, "s.pgn");
    EXPECT_EQ(loaded->ply, 3);
    EXPECT_EQ(0, memcmp(loaded->piece, p->piece, sizeof p->piece));
    EXPECT_EQ(loaded->hkey, p->hkey);
    FreePosition(loaded);
    // Such a game, even when decided, says nothing about the book's positions.
    std::string decided = text;
    // Twelve is the length of the replaced tag. With the tag's star gone, the last star in the
    // text is the result after the moves, which the next line replaces.
    decided.replace(decided.find("[Result \"*\"]"), 12, "[Result \"1-0\"]");
    decided.replace(decided.rfind("*"), 1, "1-0");
    Write("decided.pgn", decided);
    WriteEcoDb();
    testing::internal::CaptureStdout();
    Bookup(const_cast<char *>("decided.pgn"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No games found in decided.pgn\n"),
              std::string::npos);
    EXPECT_FALSE(Exists("Book.db"));
    FreePosition(p);

    // Black to move first, and a set-up later in a game: the numbers count on from the FEN's
    // full-move number, which the FEN tag keeps, so a reloaded game saves the same.
    struct Start {
        // fen is the start given to the program and tag the FEN expected in the file. They differ
        // in the first case, where the counters are missing and 0 1 is filled in.
        const char *fen, *tag;
        std::vector<const char *> played;
        const char *moves;
    } starts[] = {
        {"4k3/8/8/8/8/8/8/R3K2R b KQ -",
         "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1",
         {"Kd7", "O-O-O", "Kc7"},
         "1... Kd7 2. O-O-O+ Kc7 \n*\n"},
        {"4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20",
         "4k3/8/8/8/8/8/8/R3K2R b KQ - 0 20",
         {"Kd7", "O-O-O", "Kc7"},
         "20... Kd7 21. O-O-O+ Kc7 \n*\n"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 7",
         "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 7",
         {"O-O-O", "Ke7", "Kb1"},
         "7. O-O-O Ke7 8. Kb1 \n*\n"},
    };
    // The number comes from the FEN and rises after Black's move: from 20 with Black to move, Kd7
    // is "20..." and castling is 21.
    for (const Start &s : starts) {
        p = CreatePositionFromEPD(s.fen);
        ASSERT_NE(p, nullptr);
        for (const char *m : s.played) {
            move_t move = ParseSAN(p, m);
            ASSERT_NE(move, 0) << m;
            DoMove(p, move);
        }
        SaveGame(p, "b.pgn");
        text = Read("b.pgn");
        const std::string expected =
            "[FEN \"" + std::string(s.tag) + "\"]\n\n" + std::string(s.moves);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        loaded = InitialPosition();
        LoadGame(loaded, "b.pgn");
        EXPECT_EQ(loaded->ply, 3);
        EXPECT_EQ(loaded->hkey, p->hkey);
        // Saving the loaded game must give the same FEN and moves again, so the start position and
        // its move number survive loading and not just the final position.
        SaveGame(loaded, "again.pgn");
        EXPECT_NE(Read("again.pgn").find(expected), std::string::npos) << Read("again.pgn");
        FreePosition(loaded);
        FreePosition(p);
    }
}

TEST_F(PgnTest, LoadReadsOnlyTheFirstGameAndMissingFilesChangeNothing) {
    Write("two.pgn", "[Event \"a\"]\n\n1. e4 e5 1-0\n\n[Event \"b\"]\n\n1. d4 d5 0-1\n");
    Position *p = InitialPosition();
    LoadGame(p, "two.pgn");
    EXPECT_EQ(p->ply, 2);
    Position *want = Play({"e4", "e5"});
    EXPECT_EQ(p->hkey, want->hkey);
    // A file that cannot be opened must leave the game already loaded in place, so the ply stays
    // 2.
    LoadGame(p, "missing.pgn");
    EXPECT_EQ(p->ply, 2);
    FreePosition(want);
    FreePosition(p);
}

TEST_F(PgnTest, MovetextOnOneLongLineLosesNoMoveAndNoResult) {
    // Whole games on single lines of several thousand characters, with padding that puts the
    // reader's line-buffer boundaries at every kind of place: inside moves, numbers, results
    // and rest-of-line comments, with and without a blank line below the tags.
    std::mt19937 rng(17);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::vector<std::string>> want;
        std::string text;
        for (int g = 0; g < 3; g++) {
            Position *p = InitialPosition();
            std::vector<move_t> played = RandomGame(p, 60 + rng() % 40, rng());
            Position *replay = InitialPosition();
            std::vector<std::string> sans;
            std::string line;
            // Adds 1 to 60 blanks, so the length of the line before any given move varies from
            // round to round.
            auto pad = [&] { line += std::string(1 + rng() % 60, ' '); };
            for (size_t i = 0; i < played.size(); i++) {
                if (i % 2 == 0) {
                    line += std::to_string(i / 2 + 1) + ".";
                    pad();
                }
                char san[16];
                sans.push_back(SAN(replay, played[i], san));
                DoMove(replay, played[i]);
                line += san;
                pad();
            }
            const char *result = g == 1 ? "1/2-1/2" : "1-0";
            // The comment ends in two well-formed moves. If a reader forgot at a buffer boundary
            // that it was inside a comment, they would turn up as extra tokens.
            std::string comment = " ; " + std::string(rng() % 3000, 'x') + " Nf3 e4";
            // Game 0 has the comment before its result, which stands on a line of its own; game 1
            // has none; game 2 has it after the result on the same line.
            if (g == 0) line += comment + "\n";
            line += result;
            if (g == 2) line += comment;
            text += std::string("[Event \"long\"]\n[Result \"") + result + "\"]\n" +
                    (g ? "\n" : "") + line + "\n";
            want.push_back(sans);
            FreePosition(replay);
            FreePosition(p);
        }
        // A short game at the end shows that the reader found its way out of the long lines and
        // their comments.
        text += "[Event \"last\"]\n\n1. d4 *\n";
        want.push_back({"d4"});
        Write("long.pgn", text);
        std::vector<ScannedGame> games = ScanAll("long.pgn");
        ASSERT_EQ(games.size(), want.size());
        for (size_t g = 0; g < games.size(); g++)
            EXPECT_EQ(games[g].tokens, want[g]) << "game " << g;
    }
}

// The tokens and the loaded position are not checked. The test passes if both readers come back
// from the input, so its value grows when built with memory checking.
TEST_F(PgnTest, RandomBytesNeverCrashTheReaders) {
    std::mt19937 rng(3);
    for (int i = 0; i < 50; i++) {
        std::string junk;
        size_t len = rng() % 5000;
        for (size_t k = 0; k < len; k++) {
            // Bias towards the characters the scanners treat specially.
            static const char special[] = "[]\"{}()$.*10-/ \n\r\t;%eNf3";
            // Two characters in three come from the list and the third is an arbitrary byte, NUL
            // included. The - 1 leaves out the array's own terminator.
            junk.push_back(rng() % 3 ? special[rng() % (sizeof special - 1)] : char(rng()));
        }
        // Some files are one long line, read in pieces.
        if (i % 3 == 0) {
            std::replace(junk.begin(), junk.end(), '\n', ' ');
            junk = "[Event \"one line\"]\n" + junk;
        }
        Write("junk.pgn", junk);
        ScanAll("junk.pgn");
        Position *p = InitialPosition();
        LoadGame(p, "junk.pgn");
        FreePosition(p);
    }
}

} // namespace
