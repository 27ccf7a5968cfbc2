// The line parser, the table and the handlers that act on the game state.
#include "driver/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include <unistd.h>

#include <vector>

#include "base/print.h"
#include "board/domove.h"
#include "board/inline.h"
#include "board/notation.h"
#include "board/position.h"
#include "driver/state_machine.h"
#include "search/clock.h"
#include "search/hashtable.h"

namespace {

// Calls the line parser, the command table and the handlers in-process and checks their effect on
// the global game state. The fixture starts each test with a new initial position, input state and
// both mode flags off. Parse turns a text into a command record, which a test either inspects
// field by field or passes to ExecuteCommand; other tests call a handler directly with its
// argument text. Globals outside the fixture, such as the clocks, the engine's colour and the
// piece values, carry over, so a test that depends on one sets it first or puts it back.
class Commands_ : public ::testing::Test {
  protected:
    // Frees whatever position is current before replacing it. From the second test on that is the
    // null pointer left by TearDown.
    void SetUp() override {
        FreePosition(CurrentPosition);
        CurrentPosition = InitialPosition();
        State = StateInput;
        ForceMode = XBoardMode = false;
    }
    // The pointer is cleared after the free because the next SetUp passes it to FreePosition
    // again; a stale pointer there would be freed twice.
    void TearDown() override {
        FreePosition(CurrentPosition);
        CurrentPosition = nullptr;
    }
    // The parser takes writable text, so the literal is copied first; anything past 1023
    // characters is cut. The copy lives in the fixture and outlasts the call, but the next Parse
    // overwrites it, so check one record before parsing the next line.
    Command *Parse(const char *text) {
        snprintf(line_, sizeof line_, "%s", text);
        return ParseInput(line_);
    }
    char line_[1024];
};

TEST_F(Commands_, BlankLinesAndUnknownWordsGiveNoRecord) {
    // Words match whole and case-sensitively, so "Help" and "helpx" both fail. "e5" and "Ke2" look
    // like moves but White cannot play them from the initial position. After "usermove" only a
    // move counts: "usermove new" does not fall back to the command "new".
    for (const char *text :
         {"", "\n", " \t \r\n", "Help\n", "HELP", "helpx", "xyzzy 1 2", "Accepted done\n",
          "usermove\n", "usermove e5", "usermove new", "e5", "Ke2"}) {
        EXPECT_EQ(Parse(text), nullptr) << "'" << text << "'";
    }
}

TEST_F(Commands_, CommandWordAndRestOfLine) {
    Command *c = Parse("name  Bob Smith \t\r\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->move, 0);
    EXPECT_EQ(c->command_func, &Name);
    ASSERT_NE(c->args, nullptr);
    EXPECT_STREQ(c->args, " Bob Smith \t"); // blanks after the separator stay; CR/LF cut

    // Blanks before the word are skipped, and a word with nothing after it gives null arguments,
    // not an empty string, so handlers have to accept null.
    c = Parse("\t name\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->args, nullptr);

    c = Parse("level\r\n\r\n40/5\n"); // line feeds at the argument's start are skipped
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->args, nullptr);
    EXPECT_STREQ(c->args, "40/5");
}

TEST_F(Commands_, FlagsComeFromTheRow) {
    struct FlagCase {
        const char *word;
        int during, interrupts;
    };
    // The rows cover the three combinations in use: runs during a search and ends it, runs beside
    // it, or is not allowed while it lasts. "time 100" shows that an argument does not disturb the
    // flags.
    const FlagCase cases[] = {{"new", 1, 1},    {"undo", 1, 1}, {"post", 1, 0},    {"level", 0, 0},
                              {"xboard", 0, 0}, {"?", 1, 0},    {"time 100", 1, 0}};
    for (const FlagCase &f : cases) {
        Command *c = Parse(f.word);
        ASSERT_NE(c, nullptr) << f.word;
        EXPECT_EQ(c->allowed_during_search, f.during) << f.word;
        EXPECT_EQ(c->interrupts_search, f.interrupts) << f.word;
    }
}

TEST_F(Commands_, MovesComeFirstAndOnlyTheFirstCounts) {
    // A move record has no handler and no arguments; the move field alone tells ExecuteCommand
    // what to do. The trailing "e5" is dropped, which the ply of 1 after execution confirms.
    Command *c = Parse("e4 e5\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->move, MakeMove(e2, e4, DoubleStepMove));
    EXPECT_EQ(c->command_func, nullptr);
    EXPECT_EQ(c->args, nullptr);
    ExecuteCommand(c);
    EXPECT_EQ(CurrentPosition->turn, Black);
    EXPECT_EQ(CurrentPosition->ply, 1);

    // Legal only because e4 was just played and Black is to move. Only the two squares are
    // compared, so the check does not depend on how the move's kind is encoded.
    c = Parse("e7e5"); // coordinate form
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MoveFrom(c->move), e7);
    EXPECT_EQ(MoveTo(c->move), e5);
}

TEST_F(Commands_, TableOrderAndFlags) {
    struct Row {
        const char *name;
        int during, interrupts;
    };
    // The full command set in lookup order.
    // The protocol's commands that change the game ("remove", "result", "setboard") end a search,
    // "memory" (it reallocates the tables) and "playother" wait for none.
    const Row expected[] = {
        {"analyze", 0, 0},   {"accepted", 1, 0},  {"anno", 0, 0},
        {"bench", 0, 0},     {"book", 0, 0},      {"bk", 0, 0},
        {"bookup", 0, 0},    {"bookcheck", 0, 0}, {"black", 0, 0},
        {"computer", 1, 0},  {"conf", 0, 0},      {"cores", 1, 0},
        {"cpu", 1, 0},       {"d", 1, 0},         {"distribution", 1, 0},
        {"draw", 1, 0},      {"e", 0, 0},         {"eco", 0, 0},
        {"easy", 1, 0},      {"eval", 0, 0},      {"egtpath", 0, 0},
        {"exclude", 0, 0},   {"epd", 0, 0},       {"edit", 0, 0},
        {"exit", 1, 1},      {"flatten", 1, 0},   {"force", 1, 0},
        {"go", 0, 0},        {"hard", 1, 0},      {"help", 1, 0},
        {"hint", 1, 0},      {"include", 0, 0},   {"ht", 0, 0},
        {"ics", 1, 0},       {"level", 0, 0},     {"load", 0, 0},
        {"memory", 0, 0},    {"moves", 0, 0},     {"multipv", 0, 0},
        {"name", 1, 0},      {"new", 1, 1},       {"new960", 1, 1},
        {"nopost", 1, 0},    {"nps", 1, 0},       {"option", 0, 0},
        {"otim", 1, 0},      {"perft", 0, 0},     {"ping", 1, 0},
        {"playother", 0, 0}, {"polybook", 0, 0},  {"post", 1, 0},
        {"prefs", 0, 0},     {"protover", 0, 0},  {"quit", 1, 0},
        {"random", 1, 0},    {"rejected", 1, 0},  {"remove", 1, 1},
        {"result", 1, 1},    {"save", 0, 0},      {"sd", 1, 0},
        {"self", 0, 0},      {"setboard", 1, 1},  {"show", 1, 0},
        {"st", 1, 0},        {"test", 0, 0},      {"threads", 1, 0},
        {"time", 1, 0},      {"uci", 0, 0},       {"undo", 1, 1},
        {"variant", 1, 1},   {"verbose", 1, 0},   {"warranty", 1, 0},
        {"white", 0, 0},     {"xboard", 0, 0},    {"?", 1, 0},
        {".", 1, 0},         {"tn", 0, 0},        {"nnue", 0, 0},
    };
    const size_t count = sizeof expected / sizeof expected[0];
    // Both lists are walked in step: next only moves forward through the expected names, while
    // rows counts what the table really holds.
    size_t next = 0, rows = 0;
    for (const CommandEntry *row = ::Commands; row->name; row++, rows++) {
        // Expected names that the table lacks are skipped, so a smaller table still passes. A row
        // that is unknown, repeated or too early in the list finds no match ahead, runs next up to
        // count and fails the assertion below.
        while (next < count && strcmp(expected[next].name, row->name) != 0)
            next++;
        ASSERT_LT(next, count) << row->name << " is out of order or unknown";
        EXPECT_EQ(row->allowed_during_search, expected[next].during) << row->name;
        EXPECT_EQ(row->interrupts_search, expected[next].interrupts) << row->name;
        EXPECT_NE(row->command_func, nullptr) << row->name;
        ASSERT_NE(row->short_help, nullptr) << row->name;
        EXPECT_STREQ(row->long_help, "") << row->name;
        next++;
    }
    // Since absent names are tolerated above, this floor keeps an almost empty table from passing.
    EXPECT_GE(rows, 30u);
}

TEST_F(Commands_, HelpLayout) {
    testing::internal::CaptureStdout();
    Help(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(out.rfind("\nEnter a legal move (like e4, Nxd5, O-O, d1=Q+) or one of the\nfollowing "
                        "commands:\n\n",
                        0),
              0u);
    // Descriptions start at column 16 and the dots stand on even columns. "d" has length 1 and
    // needs a blank before its first dot at column 2; "help" has length 4 and its dot follows at
    // once.
    EXPECT_NE(out.find("\nd . . . . . . . display current position\n"), std::string::npos);
    EXPECT_NE(out.find("\nhelp. . . . . . show help\n"), std::string::npos);
    EXPECT_NE(out.find("\nundo. . . . . . undo last move\n"), std::string::npos);
    EXPECT_NE(out.find("\ndistribution. . show terms of distribution\n"), std::string::npos);
    EXPECT_NE(out.find("\n? . . . . . . . move now\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    // One line per row, in alphabetical order.
    std::vector<std::string> names;
    // The 11 skips "commands:" and its two line feeds, which puts the stream on the first
    // command's line.
    std::istringstream lines(out.substr(out.find("commands:\n\n") + 11));
    // The empty line after the list ends the loop. The name's end is searched from index 1,
    // because the command "." would otherwise be cut to an empty name.
    for (std::string line; std::getline(lines, line) && !line.empty();)
        names.push_back(line.substr(0, line.find_first_of(" .", 1)));
    size_t rows = 0;
    for (const CommandEntry *row = ::Commands; row->name; row++)
        rows++;
    EXPECT_EQ(names.size(), rows);
    // The order is by character code, so "." and "?" come before the letters. The table is in
    // lookup order, for example "analyze" before "accepted", so the help output needs an order of
    // its own.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << out;
}

TEST_F(Commands_, UndoTakesBackOnlyTheLastMove) {
    Undo(nullptr); // nothing to take back
    EXPECT_EQ(CurrentPosition->ply, 0);
    // The hash keys serve as fingerprints: equal keys after an undo show that the whole position
    // came back, not just the ply count.
    hash_t start = CurrentPosition->hkey;
    ExecuteCommand(Parse("e4"));
    hash_t after_e4 = CurrentPosition->hkey;
    ExecuteCommand(Parse("e5"));
    Undo(nullptr);
    EXPECT_EQ(CurrentPosition->ply, 1);
    EXPECT_EQ(CurrentPosition->hkey, after_e4);
    Undo(nullptr);
    EXPECT_EQ(CurrentPosition->hkey, start);
}

TEST_F(Commands_, TimeSetsTheEngineClockInWholeSeconds) {
    // The handler books the time on the engine's clock, so the colour has to be fixed first. The
    // argument is in hundredths and is cut, not rounded: 995 gives 9 and 12345 gives 123. A
    // missing argument leaves the clock alone.
    ComputerSide = Black;
    XboardTime(const_cast<char *>("995"));
    EXPECT_EQ(Time[Black], 9);
    XboardTime(const_cast<char *>("12345"));
    EXPECT_EQ(Time[Black], 123);
    XboardTime(nullptr);
    EXPECT_EQ(Time[Black], 123);
}

TEST_F(Commands_, WhiteAndBlackSetTheSideToMoveAndTheEngineColour) {
    Black_(nullptr);
    EXPECT_EQ(CurrentPosition->turn, Black);
    EXPECT_EQ(ComputerSide, White);
    // The engine became White through the call above, so the 42 seconds must land on White's
    // clock.
    XboardTime(const_cast<char *>("4200"));
    EXPECT_EQ(Time[White], 42);
    Black_(nullptr); // no change: the game record stays
    EXPECT_EQ(CurrentPosition->turn, Black);
    White_(nullptr);
    EXPECT_EQ(CurrentPosition->turn, White);
    EXPECT_EQ(ComputerSide, Black);
    EXPECT_EQ(CurrentPosition->piece[e1], King);
    EXPECT_EQ(CurrentPosition->castle, 15); // the rights survive the change of side
}

TEST_F(Commands_, NewKeepsAnalysingAndResetsTheGame) {
    ExecuteCommand(Parse("e4"));
    ForceMode = true;
    State = StateAnalyzing;
    NewGame(nullptr);
    EXPECT_EQ(State, StateAnalyzing);
    EXPECT_EQ(CurrentPosition->ply, 0);
    EXPECT_FALSE(ForceMode);
    // Analysis was the exception: from a thinking state, a new game returns to waiting for input.
    State = StateThinking;
    NewGame(nullptr);
    EXPECT_EQ(State, StateInput);
}

TEST_F(Commands_, EpdReplacesThePositionOnlyWhenLegal) {
    testing::internal::CaptureStdout();
    SetEPD(nullptr);
    // A board without kings. The handler takes writable text, hence the arrays instead of
    // literals.
    char bad[] = "8/8/8/8/8/8/8/8 w - -";
    SetEPD(bad);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Usage: epd <EPD>\n"), std::string::npos);
    EXPECT_NE(out.find("Illegal position"), std::string::npos);
    EXPECT_EQ(CurrentPosition->ply, 0);
    EXPECT_EQ(CurrentPosition->piece[e1], King);

    char good[] = "4k3/8/8/8/8/8/8/4K2R b K -";
    SetEPD(good);
    EXPECT_EQ(CurrentPosition->turn, Black);
    EXPECT_EQ(CurrentPosition->piece[h1], Rook);
}

// New piece values reach the position in play and the scores stored before them are gone, so
// the evaluation equals that of the same game set up after the change.
TEST_F(Commands_, ConfRecomputesTheMaterialAndForgetsStoredScores) {
    const char *epd = "4k3/p7/8/3r1b2/4P3/8/PP6/4K3 w - -";
    int saved[7];
    memcpy(saved, Value, sizeof saved);
    ASSERT_TRUE(ReadEPD(CurrentPosition, epd));
    // White's pawn takes the rook on d5. The rook is then off the board but still part of the
    // game's history, so its new value has to reach the undo data as well as the current totals.
    const move_t capture = ParseSAN(CurrentPosition, "exd5");
    ASSERT_NE(capture, 0);
    DoMove(CurrentPosition, capture);
    // Stored under the key reached after the capture, the same key that is probed at the end.
    StoreHT(CurrentPosition->hkey, 123, -500, 500, 0, 5, 0, 0);

    // The process id keeps test processes running side by side from sharing the file.
    std::string path = testing::TempDir() + "velk-conf-" + std::to_string(getpid()) + ".yaml";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("rook:\n  value: 1000\nqueen:\n  value: 12000\n", f);
    fclose(f);
    // Conf needs a writable, terminated string; a vector built from the path's characters has no
    // terminator until one is added.
    std::vector<char> args(path.begin(), path.end());
    args.push_back('\0');
    testing::internal::CaptureStdout();
    Conf(args.data());
    testing::internal::GetCapturedStdout();
    remove(path.c_str());

    // Set up after the change, so its totals are built from the new values and serve as the
    // reference. The move can be reused because both games start from the same position.
    Position *fresh = CreatePositionFromEPD(epd);
    ASSERT_NE(fresh, nullptr);
    DoMove(fresh, capture);
    for (int c = White; c <= Black; c++) {
        EXPECT_EQ(CurrentPosition->material[c], fresh->material[c]) << c;
        EXPECT_EQ(CurrentPosition->non_pawn[c], fresh->non_pawn[c]) << c;
    }
    // Taking the capture back restores the rook at its new value.
    UndoMove(CurrentPosition, capture);
    UndoMove(fresh, capture);
    for (int c = White; c <= Black; c++)
        EXPECT_EQ(CurrentPosition->material[c], fresh->material[c]) << c;
    // Replaying the capture brings back the key under which the score was stored; probing before
    // this would look up another position and prove nothing.
    DoMove(CurrentPosition, capture);
    int score = 0;
    move_t best = 0;
    bool threat = false;
    EXPECT_EQ(ProbeHT(CurrentPosition->hkey, &score, 1, &best, &threat, 0), Useless);
    FreePosition(fresh);
    // The piece values are global, so without this later tests would count material with the
    // changed ones.
    memcpy(Value, saved, sizeof saved);
}

} // namespace
