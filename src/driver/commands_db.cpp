// Handlers of the database commands: games in PGN, the opening books, learning, ECO codes.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/print.h"
#include "board/position.h"
#include "db/bookup.h"
#include "db/eco.h"
#include "db/learn.h"
#include "db/pgn.h"
#include "db/polyglot.h"
#include "db/tree.h"
#include "driver/book_check.h"
#include "driver/commands.h"
#include "driver/state_machine.h"
#include "driver/version.h"

namespace {

// The tags of the game last loaded, and its moves: they name the players and the result when that
// very game is saved again, so that a load and a save keep them.
struct LoadedGame {
    bool valid = false;
    char white[64], black[64], result[8];
    std::vector<move_t> moves;
    // Hash key of the position after the last loaded move, a cheap first test before the moves are
    // compared one by one.
    hash_t key = 0;
};
LoadedGame Loaded;

// Call this once the game is fully loaded: p->ply and p->hkey must already describe its final
// position. The strings are copied, so the header may go out of scope afterwards.
void RememberLoadedGame(const Position *p, const PGNHeader &header) {
    Loaded.valid = true;
    snprintf(Loaded.white, sizeof Loaded.white, "%s", header.white);
    snprintf(Loaded.black, sizeof Loaded.black, "%s", header.black);
    // Longer tags are cut to the array's size; the eight bytes here just hold "1/2-1/2" with its
    // terminator.
    snprintf(Loaded.result, sizeof Loaded.result, "%s", header.result);
    Loaded.moves.clear();
    for (int i = 0; i < p->ply; i++)
        Loaded.moves.push_back(p->game_log[i].move);
    Loaded.key = p->hkey;
}

// p is the loaded game as it was loaded: no move taken back or added since.
bool IsLoadedGame(const Position *p) {
    // Nothing has to clear the record when another game begins, since a different key or move
    // count already rules it out. The equal length also keeps the index into Loaded.moves in range
    // below.
    if (!Loaded.valid || p->hkey != Loaded.key || size_t(p->ply) != Loaded.moves.size())
        return false;
    // The same position can be reached by another move order, so the key alone doesn't prove it is
    // the same game. Moves taken back and then replayed identically match again.
    for (int i = 0; i < p->ply; i++)
        if (p->game_log[i].move != Loaded.moves[size_t(i)]) return false;
    return true;
}

} // namespace

void SaveGame(Position *p, const char *file_name) {
    const char *white = ComputerSide == White ? VelkName : OpponentName;
    const char *black = ComputerSide == Black ? VelkName : OpponentName;
    // Stays null unless the loaded game is recognised; WriteGame then gets no stored result.
    const char *result = nullptr;
    if (IsLoadedGame(p)) {
        // An empty tag leaves the name chosen from ComputerSide.
        if (Loaded.white[0]) white = Loaded.white;
        if (Loaded.black[0]) black = Loaded.black;
        result = Loaded.result;
    }
    WriteGame(p, file_name, white, black, result);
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
    // The game in play stays when the file cannot be read.
    Position *p = InitialPosition();
    PGNHeader header;
    GameLoad loaded = LoadGame(p, args, &header);
    if (loaded != GameLoad::Loaded) {
        if (loaded == GameLoad::NoGame) Print(0, "No game found in %s\n", args);
        FreePosition(p);
        return;
    }
    // Only now is the old game given up: the new position was filled separately, and each failure
    // path above frees that one instead.
    FreePosition(CurrentPosition);
    CurrentPosition = p;
    RememberLoadedGame(p, header);
}

void Book(char *) {
    QueryBook(CurrentPosition);
}

void PolyBook(char *args) {
    if (!args) {
        const char *path = PolyglotBookPath();
        Print(0, "Polyglot book: %s\n", path ? path : "off");
        return;
    }
    if (SetPolyglotBook(args)) {
        const char *path = PolyglotBookPath();
        Print(0, "Polyglot book: %s\n", path ? path : "off");
    }
}

// "<file.pgn> <out.bin>": the last word names the Polyglot book when it ends in ".bin".
static char *PolyglotTarget(char *args) {
    // Splitting at the last blank lets the PGN name contain spaces: "my games.pgn" ends in
    // "games.pgn", so no target is found and the whole text stays one name.
    char *blank = strrchr(args, ' ');
    if (!blank) return nullptr;
    size_t len = strlen(blank + 1);
    // At least five characters, so "a.bin" passes but a bare ".bin" doesn't; the length test also
    // keeps the suffix pointer inside the word.
    if (len < 5 || strcmp(blank + 1 + len - 4, ".bin") != 0) return nullptr;
    char *end = blank;
    while (end > args && end[-1] == ' ')
        end--;
    // Only blanks stand before the target, so there would be no PGN name left.
    if (end == args) return nullptr;
    *end = '\0';
    return blank + 1;
}

void BuildBook(char *args) {
    if (!args) {
        Print(0, "Usage: bookup <file.pgn> [book.bin]\n");
        return;
    }
    // On success this has also cut args down to the PGN name, which BuildBookTree reads below.
    char *bin = PolyglotTarget(args);
    if (!bin) {
        Bookup(args);
        return;
    }
    // Starts negative so that a build that never sets the count is taken as failed; zero games
    // still goes on to write a book.
    int games = -1;
    TreeNode *tree = BuildBookTree(args, &games);
    if (games < 0) return;
    std::vector<PolyglotEntry> entries = PolyglotEntriesFromBook(tree);
    FreeNode(tree);
    if (!WritePolyglotBook(bin, entries)) {
        Print(0, "Can't write Polyglot book %s: %s\n", bin, strerror(errno));
        return;
    }
    Print(0, "Wrote %d entries to %s\n", int(entries.size()), bin);
}

void BookCheck(char *args) {
    // "[depth] [processes]": numbers in range and nothing else.
    long depth = BookCheckDefaultDepth, processes = 0;
    char *s = args, *end = nullptr;
    bool ok = true;
    if (s) {
        depth = strtol(s, &end, 10);
        // strtol leaves end at the start when it finds no digits, which tells "abc" from a real 0.
        ok = end != s;
        s = end;
        while (*s == ' ' || *s == '\t')
            s++;
        if (ok && *s) {
            processes = strtol(s, &end, 10);
            // An explicit 0 is refused, so processes == 0 reaches CheckBook only when no number
            // was given.
            ok = end != s && processes >= 1 && processes <= 64;
            s = end;
            while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
                s++;
            ok = ok && !*s;
        }
    }
    // The range is tested on the long, before the narrowing to int.
    if (!ok || depth < 2 || depth > 20) {
        Print(0, "Usage: bookcheck [depth 2..20] [processes 1..64]\n");
        return;
    }
    BookCheckReport r{};
    if (!CheckBook(int(depth), &r, int(processes)))
        Print(0, "Can't write database: %s\n", strerror(errno));
    Print(0,
          "Book check at depth %d: %d positions, %d moves checked, %d unplayable (%.1f s; the "
          "list is in the log)\n",
          int(depth), r.positions, r.moves_checked, r.moves_refuted, r.centiseconds / 100.0);
}

void Flatten(char *args) {
    if (!args) {
        Print(0, "Usage: flatten <count>\n");
        return;
    }
    int n = atoi(args);
    // atoi gives 0 for text without a number, so "flatten abc" and "flatten -3" both run with 1.
    FlattenBook(n < 1 ? 1 : n);
}

void Prefs(char *args) {
    if (!args) {
        Print(0, "Usage: prefs <file>\n");
        return;
    }
    CreateLearnDB(args);
}

void BuildEco(char *args) {
    if (!args) {
        Print(0, "Usage: eco <file>\n");
        return;
    }
    ParseEcoPgn(args);
}

void ShowEco(char *) {
    char text[MaxEcoText + 1] = "";
    // A match with an empty text counts as no code.
    if (FindEcoCode(CurrentPosition, text) && text[0])
        Print(0, "Eco code is %s\n", text);
    else
        Print(0, "No ECO code applies to this game\n");
}
