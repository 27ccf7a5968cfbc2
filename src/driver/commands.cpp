/*
 * Turns a line of input into a Command and carries it out. ParseInput first reads the opening word
 * as a move in the current position and only then looks it up in the Commands table;
 * ExecuteCommand plays the move or calls the row's handler. The result lives in one static object,
 * so a Command is good only until the next successful parse overwrites it. The two search flags
 * are merely copied from the row for the caller, as neither function here acts on them.
 */
#include "driver/commands.h"

#include <cstring>

#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/notation.h"
#include "driver/state_machine.h"
#include "driver/testsuite.h"
#include "driver/uci.h"
#include "driver/xboard.h"

// A writable buffer with room for 1023 characters and the terminator, a limit that code storing a
// name has to keep.
char OpponentName[1024] = "Opponent";

// Table order is lookup order; help lists the rows alphabetically. One row per line, so a module
// adds its command with a one-line insertion.
// clang-format off
const CommandEntry Commands[] = {
    {"analyze",      Analyze,          0, 0, "enter analyze mode (xboard)", ""},
    {"accepted",     Accepted,         1, 0, "feature accepted (xboard)", ""},
    {"anno",         Anno,             0, 0, "annotate a game", ""},
    {"bench",        Benchmark,        0, 0, "run a benchmark", ""},
    {"book",         Book,             0, 0, "display book moves", ""},
    {"bk",           XBoardBook,       0, 0, "display book moves (xboard)", ""},
    {"bookup",       BuildBook,        0, 0, "create a book (or a Polyglot .bin)", ""},
    {"bookcheck",    BookCheck,        0, 0, "mark losing book moves unplayable", ""},
    {"black",        Black_,           0, 0, "set black on move (xboard)", ""},
    {"computer",     NoOperation,      1, 0, "opponent is a computer (xboard)", ""},
    {"conf",         Conf,             0, 0, "load scoring config", ""},
    {"cores",        SetCores,         1, 0, "search threads (xboard)", ""},
    {"cpu",          SetCores,         1, 0, "search on n threads (1 to the cores)", ""},
    {"d",            Show,             1, 0, "display current position", ""},
    {"distribution", ShowDistribution, 1, 0, "show terms of distribution", ""},
    {"draw",         DrawOffered,      1, 0, "the opponent offers a draw (xboard)", ""},
    {"e",            ShowEco,          0, 0, "show ECO code", ""},
    {"eco",          BuildEco,         0, 0, "create ECO database", ""},
    {"easy",         Easy,             1, 0, "switch off permanent brain", ""},
    {"eval",         EvalCmd,          0, 0, "show the static evaluation", ""},
    {"egtpath",      EgtPath,          0, 0, "set the tablebase path (xboard)", ""},
    {"exclude",      Exclude,          0, 0, "leave a move out of the search (xboard)", ""},
    {"epd",          SetEPD,           0, 0, "set position in EPD", ""},
    {"edit",         Edit,             0, 0, "edit position (xboard!)", ""},
    {"exit",         StopAnalyze,      1, 1, "exit analyze mode (xboard)", ""},
    {"flatten",      Flatten,          1, 0, "flatten book", ""},
    {"force",        Force,            1, 0, "switch force mode (xboard)", ""},
    {"go",           Go,               0, 0, "start searching", ""},
    {"hard",         Hard,             1, 0, "switch on permanent brain", ""},
    {"help",         Help,             1, 0, "show help", ""},
    {"hint",         Hint,             1, 0, "show the expected move (xboard)", ""},
    {"include",      Include,          0, 0, "take a move back into the search (xboard)", ""},
    {"ht",           HashSize,         0, 0, "set the hash table size", ""},
    {"ics",          NoOperation,      1, 0, "playing on a chess server (xboard)", ""},
    {"level",        SetTime,          0, 0, "set time control", ""},
    {"load",         Load,             0, 0, "load game from PGN file", ""},
    {"memory",       SetMemory,        0, 0, "set hash table memory in MB (xboard)", ""},
    {"moves",        MovesCmd,         0, 0, "show legal moves", ""},
    {"multipv",      MultiPVCmd,       0, 0, "show N principal variations: multipv [1-64]", ""},
    {"name",         Name,             1, 0, "set the opponents name", ""},
    {"new",          NewGame,          1, 1, "start new game", ""},
    {"new960",       NewGame960,       1, 1, "start a Chess960 game: new960 [0-959]", ""},
    {"nopost",       NoPost,           1, 0, "switch off post mode (xboard)", ""},
    {"nps",          SetNps,           1, 0, "count the clock in nodes (xboard)", ""},
    {"option",       XBoardOption,     0, 0, "set an engine option: option NAME=VALUE (xboard)", ""},
    {"otim",         NoOperation,      1, 0, "the opponent's clock (xboard)", ""},
    {"perft",        Perft,            0, 0, "Run the perft benchmark", ""},
    {"ping",         Ping,             1, 0, "answer pong (xboard)", ""},
    {"playother",    PlayOther,        0, 0, "play the side not on move (xboard)", ""},
    {"polybook",     PolyBook,         0, 0, "use a Polyglot book (or off)", ""},
    {"post",         Post,             1, 0, "switch on post mode (xboard)", ""},
    {"prefs",        Prefs,            0, 0, "read opening book preferences", ""},
    {"protover",     Protover,         0, 0, "protocol version (xboard)", ""},
    {"quit",         Quit,             1, 0, "quit Velk", ""},
    {"random",       NoOperation,      1, 0, "random play (xboard; ignored)", ""},
    {"rejected",     Rejected,         1, 0, "feature rejected (xboard)", ""},
    {"remove",       Remove,           1, 1, "take back two plies (xboard)", ""},
    {"result",       Result,           1, 1, "the game has ended (xboard)", ""},
    {"save",         Save,             0, 0, "save game to PGN file", ""},
    {"sd",           SetDepth,         1, 0, "set the search depth limit (xboard)", ""},
    {"self",         SelfPlay,         0, 0, "start self play", ""},
    {"setboard",     SetBoard,         1, 1, "set position by FEN (xboard)", ""},
    {"show",         Show,             1, 0, "display current position", ""},
    {"st",           SetMoveTime,      1, 0, "set seconds per move (xboard)", ""},
    {"test",         Test,             0, 0, "run EPD test suite", ""},
    {"threads",      SetCores,         1, 0, "search on n threads (as cpu)", ""},
    {"time",         XboardTime,       1, 0, "set time (xboard)", ""},
    {"uci",          StartUci,         0, 0, "switch to the UCI protocol", ""},
    {"undo",         Undo,             1, 1, "undo last move", ""},
    {"variant",      Variant,          1, 1, "normal or fischerandom rules (xboard)", ""},
    {"verbose",      Verbose,          1, 0, "show or set the verbosity", ""},
    {"warranty",     ShowWarranty,     1, 0, "show terms of warranty", ""},
    {"white",        White_,           0, 0, "set white on move (xboard)", ""},
    {"xboard",       SetXBoard,        0, 0, "switch to xboard compatibility", ""},
    {"?",            MoveNow,          1, 0, "move now", ""},
    {".",            NoOperation,      1, 0, "show the analysis status (xboard)", ""},
    {"tn",           TestNext,         0, 0, "test the move generators", ""},
    {"nnue",         NnueCmd,          0, 0, "evaluate with the network: on or off", ""},
    {nullptr,        nullptr,          0, 0, nullptr, nullptr},
};
// clang-format on

static Command theCommand;

// The line-end characters are included so that they never stick to the last word: "quit\r\n" must
// give "quit" to match its row.
static const char WordSeparators[] = " \t\n\r";

// Returns nullptr when there is nothing to execute, either because the line has no word or because
// the word was rejected and already reported. Moves go before commands, so a new command whose
// name also reads as a legal move would be unreachable in positions where that move exists.
Command *ParseInput(char *line) {
    char *cursor = line;
    char *word = NextToken(&cursor, WordSeparators);
    if (!word) return nullptr;
    // The first word tells who reads the start-up text held back so far: an interface announces
    // itself (and gets it in its own dialect), anything else comes from a user at the console.
    if (OutputHeld() && strcmp(word, "xboard") != 0 && strcmp(word, "protover") != 0 &&
        strcmp(word, "uci") != 0)
        ReleaseOutput();
    // The interface marks its moves ("usermove e2e4") so that they never pass for commands.
    const bool marked = strcmp(word, "usermove") == 0;
    // Only a marked line reads a second token, and word then holds the move text: "usermove e2e4"
    // goes on with "e2e4". With nothing after the mark, "usermove" itself is reported as the
    // unusable word.
    if (marked && !(word = NextToken(&cursor, WordSeparators))) {
        RejectWord("usermove", false);
        return nullptr;
    }

    // Set by the SAN attempt and looked at only after both parsers and the table have failed, so
    // an ambiguous word that is also a command name still runs the command.
    bool ambiguous = false;
    move_t move = ParseSAN(CurrentPosition, word, &ambiguous);
    if (!move) move = ParseGSAN(CurrentPosition, word);
    if (move) {
        // A move has no handler or arguments and both search flags are off, as in a table row with
        // 0, 0. Further words on the line are ignored.
        theCommand = {move, nullptr, 0, 0, nullptr};
        return &theCommand;
    }

    const CommandEntry *row = Commands;
    // Names must match in full and in case, so "Quit" finds nothing. The scan ends at the row with
    // the null name, which therefore has to stay last in the table.
    while (!marked && row->name && strcmp(row->name, word) != 0)
        row++;
    // The mark is tested again because the scan was skipped and row still points at the first
    // entry; without this test "usermove quit" would run "analyze".
    if (marked || !row->name) {
        // Picking one of the pieces would play a move the user may not have meant.
        if (ambiguous && XBoardMode)
            ProtocolNoLog("Illegal move (ambiguous): %s\n", word);
        else if (ambiguous)
            Print(0, "Ambiguous move: %s\n", word);
        else
            RejectWord(word, marked);
        return nullptr;
    }

    // The static object may still hold the move of an earlier line. ExecuteCommand looks at the
    // move first, so after "e4" a following "show" would try to play e4 again if this were not
    // zeroed.
    theCommand.move = 0;
    theCommand.command_func = row->command_func;
    theCommand.allowed_during_search = row->allowed_during_search;
    theCommand.interrupts_search = row->interrupts_search;
    // Only line ends separate here, so blanks stay inside the argument: "sd 8" passes "8", and
    // "setboard" gets its whole FEN as one string for the handler to split.
    theCommand.args = NextToken(&cursor, "\n\r");
    return &theCommand;
}

// Needs a non-null command, so callers must sort out ParseInput's nullptr first. The move is
// played without a further check and was parsed against CurrentPosition, which therefore must not
// change between parsing and execution.
void ExecuteCommand(Command *command) {
    if (command->move)
        DoMove(CurrentPosition, command->move);
    else if (command->command_func)
        command->command_func(command->args);
}
