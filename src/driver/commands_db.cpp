// Handlers of the database commands: games in PGN, the opening book, learning, ECO codes.
#include <cstdlib>

#include "base/print.h"
#include "board/position.h"
#include "db/bookup.h"
#include "db/eco.h"
#include "db/learn.h"
#include "db/pgn.h"
#include "driver/commands.h"
#include "driver/state_machine.h"
#include "driver/version.h"

void SaveGame(Position *p, const char *file_name) {
    const char *white = ComputerSide == White ? VelkName : OpponentName;
    const char *black = ComputerSide == Black ? VelkName : OpponentName;
    WriteGame(p, file_name, white, black);
}

void Save(char *args) {
    if (!args) {
        Print(0, "Usage: save <filename>\n");
        return;
    }
    SaveGame(CurrentPosition, args);
}

void Load(char *args) {
    if (!args) {
        Print(0, "Usage: load <filename>\n");
        return;
    }
    FreePosition(CurrentPosition);
    CurrentPosition = InitialPosition();
    LoadGame(CurrentPosition, args);
}

void Book(char *) {
    QueryBook(CurrentPosition);
}

void BuildBook(char *args) {
    Bookup(args);
}

void Flatten(char *args) {
    if (!args) {
        Print(0, "Usage: flatten <count>\n");
        return;
    }
    int n = atoi(args);
    FlattenBook(n < 1 ? 1 : n);
}

void Prefs(char *args) {
    CreateLearnDB(args);
}

void BuildEco(char *args) {
    ParseEcoPgn(args);
}

void ShowEco(char *) {
    char text[MaxEcoText + 1] = "";
    FindEcoCode(CurrentPosition, text);
    Print(0, "Eco code is %s\n", text);
}
