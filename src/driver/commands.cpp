#include "driver/commands.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "db/bookup.h"
#include "db/eco.h"
#include "db/learn.h"
#include "db/pgn.h"
#include "driver/state_machine.h"
#include "driver/testsuite.h"
#include "driver/utils.h"
#include "driver/version.h"
#include "eval/score_config.h"

char OpponentName[1024] = "Opponent";

// Table order is lookup order and help order. One row per line, so a module adds its command
// with a one-line insertion at its place.
// clang-format off
const CommandEntry Commands[] = {
    {"anno",         Anno,             0, 0, "annotate a game", ""},
    {"book",         Book,             0, 0, "display book moves", ""},
    {"bk",           Book,             0, 0, "display book moves (xboard)", ""},
    {"bookup",       Bookup,           0, 0, "create a book", ""},
    {"conf",         Conf,             0, 0, "load scoring config", ""},
    {"distribution", ShowDistribution, 1, 0, "show terms of distribution", ""},
    {"e",            ShowEco,          0, 0, "show ECO code", ""},
    {"eco",          ParseEcoPgn,      0, 0, "create ECO database", ""},
    {"easy",         Easy,             1, 0, "switch off permanent brain", ""},
    {"flatten",      Flatten,          1, 0, "flatten book", ""},
    {"force",        Force,            1, 0, "switch force mode (xboard)", ""},
    {"hard",         Hard,             1, 0, "switch on permanent brain", ""},
    {"help",         Help,             1, 0, "show help", ""},
    {"load",         Load,             0, 0, "load game from PGN file", ""},
    {"name",         Name,             1, 0, "set the opponents name", ""},
    {"nopost",       NoPost,           1, 0, "switch off post mode (xboard)", ""},
    {"post",         Post,             1, 0, "switch on post mode (xboard)", ""},
    {"prefs",        Prefs,            0, 0, "read opening book preferences", ""},
    {"quit",         Quit,             1, 0, "quit Velk", ""},
    {"save",         Save,             0, 0, "save game to PGN file", ""},
    {"test",         Test,             0, 0, "run EPD test suite", ""},
    {"warranty",     ShowWarranty,     1, 0, "show terms of warranty", ""},
    {"xboard",       SetXBoard,        0, 0, "switch to xboard compatibility", ""},
    {"?",            MoveNow,          1, 0, "move now", ""},
    {nullptr,        nullptr,          0, 0, nullptr, nullptr},
};
// clang-format on

static Command theCommand;

static const char WordSeparators[] = " \t\n\r";

Command *ParseInput(char *line) {
    char *cursor = line;
    char *word = nextToken(&cursor, WordSeparators);
    if (!word) return nullptr;

    const CommandEntry *row = Commands;
    while (row->name && strcmp(row->name, word) != 0) row++;
    if (!row->name) return nullptr;

    theCommand.move = 0;
    theCommand.command_func = row->command_func;
    theCommand.allowed_during_search = row->allowed_during_search;
    theCommand.interrupts_search = row->interrupts_search;
    theCommand.args = nextToken(&cursor, "\n\r");
    return &theCommand;
}

void ExecuteCommand(Command *command) {
    if (command->command_func) command->command_func(command->args);
}

void Easy(char *) { EasyMode = true; }
void Hard(char *) { EasyMode = false; }
void Post(char *) { PostMode = true; }
void NoPost(char *) { PostMode = false; }

void Force(char *) { ForceMode = true; }

void MoveNow(char *) {}

void Name(char *args) {
    if (!args) return;
    snprintf(OpponentName, sizeof OpponentName, "%s", args);
    Print(2, "Your name is %s\n", OpponentName);
}

void Quit(char *) {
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
    Print(2, "\nEnter a legal move (like e4, Nxd5, O-O, d1=Q+) or one of the\nfollowing commands:\n\n");
    for (const CommandEntry *row = Commands; row->name; row++) {
        char field[17] = ". . . . . . . . ";
        size_t n = strlen(row->name);
        memcpy(field, row->name, n < 16 ? n : 16);
        Print(2, "%s%s\n", field, row->short_help ? row->short_help : "");
    }
    Print(2, "\n");
}

void ShowWarranty(char *) { Print(0, "%s", WarrantyText); }
void ShowDistribution(char *) { Print(0, "%s", DistributionText); }
