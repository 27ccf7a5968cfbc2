#include "driver/commands.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/text.h"
#include "board/domove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "db/bookup.h"
#include "db/eco.h"
#include "db/learn.h"
#include "db/pgn.h"
#include "driver/console.h"
#include "driver/startup.h"
#include "driver/state_machine.h"
#include "driver/testsuite.h"
#include "driver/time_ctl.h"
#include "driver/version.h"
#include "eval/score_config.h"
#include "search/next.h"
#include "search/search.h"

char OpponentName[1024] = "Opponent";

// Table order is lookup order and help order. One row per line, so a module adds its command
// with a one-line insertion at its place.
// clang-format off
const CommandEntry Commands[] = {
    {"analyze",      Analyze,          0, 0, "enter analyze mode (xboard)", ""},
    {"anno",         Anno,             0, 0, "annotate a game", ""},
    {"bench",        Benchmark,        0, 0, "run a benchmark", ""},
    {"book",         Book,             0, 0, "display book moves", ""},
    {"bk",           Book,             0, 0, "display book moves (xboard)", ""},
    {"bookup",       Bookup,           0, 0, "create a book", ""},
    {"black",        Black_,           0, 0, "set black on move (xboard)", ""},
    {"conf",         Conf,             0, 0, "load scoring config", ""},
    {"d",            Show,             1, 0, "display current position", ""},
    {"distribution", ShowDistribution, 1, 0, "show terms of distribution", ""},
    {"e",            ShowEco,          0, 0, "show ECO code", ""},
    {"eco",          ParseEcoPgn,      0, 0, "create ECO database", ""},
    {"easy",         Easy,             1, 0, "switch off permanent brain", ""},
    {"epd",          SetEPD,           0, 0, "set position in EPD", ""},
    {"edit",         Edit,             0, 0, "edit position (xboard!)", ""},
    {"exit",         StopAnalyze,      1, 1, "exit analyze mode (xboard)", ""},
    {"flatten",      Flatten,          1, 0, "flatten book", ""},
    {"force",        Force,            1, 0, "switch force mode (xboard)", ""},
    {"go",           Go,               0, 0, "start searching", ""},
    {"hard",         Hard,             1, 0, "switch on permanent brain", ""},
    {"help",         Help,             1, 0, "show help", ""},
    {"level",        SetTime,          0, 0, "set time control", ""},
    {"load",         Load,             0, 0, "load game from PGN file", ""},
    {"moves",        MovesCmd,         0, 0, "show legal moves", ""},
    {"name",         Name,             1, 0, "set the opponents name", ""},
    {"new",          NewGame,          1, 1, "start new game", ""},
    {"nopost",       NoPost,           1, 0, "switch off post mode (xboard)", ""},
    {"perft",        Perft,            0, 0, "Run the perft benchmark", ""},
    {"post",         Post,             1, 0, "switch on post mode (xboard)", ""},
    {"prefs",        Prefs,            0, 0, "read opening book preferences", ""},
    {"quit",         Quit,             1, 0, "quit Velk", ""},
    {"save",         Save,             0, 0, "save game to PGN file", ""},
    {"self",         SelfPlay,         0, 0, "start self play", ""},
    {"show",         Show,             1, 0, "display current position", ""},
    {"test",         Test,             0, 0, "run EPD test suite", ""},
    {"time",         XboardTime,       1, 0, "set time (xboard)", ""},
    {"undo",         Undo,             1, 1, "undo last move", ""},
    {"warranty",     ShowWarranty,     1, 0, "show terms of warranty", ""},
    {"white",        White_,           0, 0, "set white on move (xboard)", ""},
    {"xboard",       SetXBoard,        0, 0, "switch to xboard compatibility", ""},
    {"?",            MoveNow,          1, 0, "move now", ""},
    {"tn",           TestNext,         0, 0, "test the move generators", ""},
    {nullptr,        nullptr,          0, 0, nullptr, nullptr},
};
// clang-format on

static Command theCommand;

static const char WordSeparators[] = " \t\n\r";

Command *ParseInput(char *line) {
    char *cursor = line;
    char *word = nextToken(&cursor, WordSeparators);
    if (!word) return nullptr;

    move_t move = ParseSAN(CurrentPosition, word);
    if (!move) move = ParseGSAN(CurrentPosition, word);
    if (move) {
        theCommand = {move, nullptr, 0, 0, nullptr};
        return &theCommand;
    }

    const CommandEntry *row = Commands;
    while (row->name && strcmp(row->name, word) != 0)
        row++;
    if (!row->name) return nullptr;

    theCommand.move = 0;
    theCommand.command_func = row->command_func;
    theCommand.allowed_during_search = row->allowed_during_search;
    theCommand.interrupts_search = row->interrupts_search;
    theCommand.args = nextToken(&cursor, "\n\r");
    return &theCommand;
}

void ExecuteCommand(Command *command) {
    if (command->move)
        DoMove(CurrentPosition, command->move);
    else if (command->command_func)
        command->command_func(command->args);
}

void NewGame(char *) {
    GetTmpFileName(AutoSaveFileName, sizeof AutoSaveFileName);
    ForceMode = false;
    FreePosition(CurrentPosition);
    CurrentPosition = InitialPosition();
    if (State != StateAnalyzing) State = StateInput;
    ResetTimeControl(!XBoardMode);
}

void Undo(char *) {
    UndoLast(CurrentPosition);
}

void Show(char *) {
    ShowPosition(CurrentPosition);
}
void MovesCmd(char *) {
    ShowMoves(CurrentPosition);
}

void SetEPD(char *args) {
    if (!args) {
        Print(0, "Usage: epd <EPD>\n");
        return;
    }
    // An illegal text has been reported by the reader; the game goes on from the old position.
    Position *p = CreatePositionFromEPD(args);
    if (!p) return;
    FreePosition(CurrentPosition);
    CurrentPosition = p;
}

// EPD text of a placement with the given side to move and castling field, no en-passant square.
static void PlacementEPD(const int8_t cells[64], int turn, const char *castle, char *epd,
                         size_t len) {
    size_t n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int cell = cells[MakeSquare(file, rank)];
            if (!cell) {
                empty++;
                continue;
            }
            if (empty) epd[n++] = static_cast<char>('0' + empty);
            empty = 0;
            char c = PieceName[cell > 0 ? cell : -cell];
            epd[n++] = cell > 0 ? c : static_cast<char>(c - 'A' + 'a');
        }
        if (empty) epd[n++] = static_cast<char>('0' + empty);
        if (rank) epd[n++] = '/';
    }
    snprintf(epd + n, len - n, " %c %s -", turn == White ? 'w' : 'b', castle);
}

static void CastlingText(bool white_short, bool white_long, bool black_short, bool black_long,
                         char text[5]) {
    int c = 0;
    if (white_short) text[c++] = 'K';
    if (white_long) text[c++] = 'Q';
    if (black_short) text[c++] = 'k';
    if (black_long) text[c++] = 'q';
    if (!c) text[c++] = '-';
    text[c] = '\0';
}

void Edit(char *) {
    int8_t cells[64] = {};
    int color = White;
    char line[128];
    while (ReadLine(line, sizeof line) && line[0] != '.') {
        if (line[0] == 'c') {
            color = OPP(color);
            continue;
        }
        const char *kind = line[0] ? strchr(PieceName + 1, line[0]) : nullptr;
        if (!kind) continue;
        if (line[1] < 'a' || line[1] > 'h' || line[2] < '1' || line[2] > '8') continue;
        int type = static_cast<int>(kind - PieceName);
        cells[MakeSquare(line[1] - 'a', line[2] - '1')] =
            static_cast<int8_t>(color == White ? type : -type);
    }
    // The edited board replaces the position through the EPD reader, which checks it and starts
    // the game record there; an illegal board is reported and the old position kept.
    char castle[5], epd[128];
    bool white_king = cells[e1] == King, black_king = cells[e8] == -King;
    CastlingText(white_king && cells[h1] == Rook, white_king && cells[a1] == Rook,
                 black_king && cells[h8] == -Rook, black_king && cells[a8] == -Rook, castle);
    PlacementEPD(cells, CurrentPosition->turn, castle, epd, sizeof epd);
    if (ReadEPD(CurrentPosition, epd)) ShowPosition(CurrentPosition);
}

// The interface sets the side to move with "white" and "black" (before "edit", and around "go"
// in the middle of a game). Within a game the change is recorded like a null move, so that the
// moves, undo, saving and the repetition history stay; one that goes straight back ("black" then
// "white") is taken back instead, leaving the game as it was. At the start of the record the
// set-up itself is changed.
static void SetSideToMove(int side) {
    Position *p = CurrentPosition;
    if (p->turn == side) return;
    if (p->ply > 0) {
        if ((p->actLog - 1)->gl_Move == NullMove) {
            UndoSideChange(p);
            return;
        }
        DoSideChange(p);
        if (const char *reason = IllegalPositionReason(p)) {
            Print(0, "Illegal position: %s\n", reason);
            UndoSideChange(p);
        }
        return;
    }
    char castle[5], epd[128];
    CastlingText(p->castle & CastleMask[White][0], p->castle & CastleMask[White][1],
                 p->castle & CastleMask[Black][0], p->castle & CastleMask[Black][1], castle);
    PlacementEPD(p->piece, side, castle, epd, sizeof epd);
    ReadEPD(CurrentPosition, epd);
}

// The engine then plays the other side, so a following "time" sets the right clock.
void White_(char *) {
    SetSideToMove(White);
    ComputerSide = Black;
}

void Black_(char *) {
    SetSideToMove(Black);
    ComputerSide = White;
}

void SetTime(char *args) {
    char *fields[3] = {nullptr, nullptr, nullptr};
    char *cursor = args;
    for (char *&field : fields)
        field = nextToken(&cursor, " \t");
    SetTimeControl(fields, XBoardMode);
}

void XboardTime(char *args) {
    if (!args) return;
    Time[ComputerSide] = atoi(args) / 100;
}

void Easy(char *) {
    EasyMode = true;
}
void Hard(char *) {
    EasyMode = false;
}
void Post(char *) {
    PostMode = true;
}
void NoPost(char *) {
    PostMode = false;
}

void Go(char *) {
    ForceMode = false;
    State = StateThinking;
}

// A search for the engine's own move stops and still plays; a pondering search just stops.
void Force(char *) {
    ForceMode = true;
    AbortSearch = 1;
}

void MoveNow(char *) {
    AbortSearch = 1;
}

void SelfPlay(char *) {
    SelfPlayMode = true;
    State = StateThinking;
}

void Analyze(char *) {
    State = StateAnalyzing;
}
void StopAnalyze(char *) {
    State = StateInput;
}

void Name(char *args) {
    if (!args) return;
    snprintf(OpponentName, sizeof OpponentName, "%s", args);
    Print(2, "Your name is %s\n", OpponentName);
}

void Quit(char *) {
    FreePosition(CurrentPosition);
    CurrentPosition = nullptr;
    Print(0, "\n\nI'll be back.\n");
    exit(0);
}

void SetXBoard(char *) {
    XBoardMode = true;
    Verbosity = 1;
    Print(0, "\n");
    Print(0, "feature myname=\"%s\"\n", VelkName);
    Print(0, "feature san=1\n");
    Print(0, "feature name=1\n");
    Print(0, "feature done=1\n");
    // The interface interrupts the engine before every opponent move.
    signal(SIGINT, SIG_IGN);
}

void Help(char *) {
    Print(
        2,
        "\nEnter a legal move (like e4, Nxd5, O-O, d1=Q+) or one of the\nfollowing commands:\n\n");
    for (const CommandEntry *row = Commands; row->name; row++) {
        char field[17] = ". . . . . . . . ";
        size_t n = strlen(row->name);
        memcpy(field, row->name, n < 16 ? n : 16);
        Print(2, "%s%s\n", field, row->short_help ? row->short_help : "");
    }
    Print(2, "\n");
}

void ShowWarranty(char *) {
    Print(0, "%s", WarrantyText);
}
void ShowDistribution(char *) {
    Print(0, "%s", DistributionText);
}
