// The command table, the line parser and the command handlers (the functions taking a command's
// argument text) of commands_game, commands_db and commands_analysis; testsuite.h has the rest.
#pragma once

#include "board/types.h"

struct Position;

using CommandFunc = void (*)(char *args);

// One parsed input line: a move (move != 0) or a command with its argument text.
struct Command {
    move_t move;
    CommandFunc command_func;
    int allowed_during_search;
    int interrupts_search;
    char *args;
};

struct CommandEntry {
    const char *name;
    CommandFunc command_func;
    int allowed_during_search;
    int interrupts_search;
    const char *short_help;
    const char *long_help;
};

// In table order; ends with a row whose name is null.
extern const CommandEntry Commands[];

extern char OpponentName[1024];

// Parses a line (cut in place) into the one static Command record; null for a blank line or a
// word that is neither a move nor a command.
Command *ParseInput(char *line);
void ExecuteCommand(Command *command);

// Handlers of the game and protocol commands (commands_game).
void Analyze(char *args);
void Show(char *args);
void ShowDistribution(char *args);
void Easy(char *args);
void SetEPD(char *args);
void Edit(char *args);
void StopAnalyze(char *args);
void Force(char *args);
void Go(char *args);
void Hard(char *args);
void Help(char *args);
void SetTime(char *args);
void MovesCmd(char *args);
void Name(char *args);
void NewGame(char *args);
// "new960 [N]": a new Chess960 game from start position N (0 to 959, 518 the standard one) or a
// random one.
void NewGame960(char *args);
void NoPost(char *args);
void Post(char *args);
void Quit(char *args);
void Undo(char *args);
void SelfPlay(char *args);
void XboardTime(char *args);
void ShowWarranty(char *args);
// "verbose [level]": shows or sets the console's verbosity (above the default: the engine's own
// figures too).
void Verbose(char *args);
void SetXBoard(char *args);
void MoveNow(char *args);
// The interface's "white" and "black": set the side to move.
void White_(char *args);
void Black_(char *args);
// "ht <size>": new hash tables of that total size (the size syntax of the "ht" start-up key).
void HashSize(char *args);

// The "moves" display: legal moves with check, plausibility and exchange notes, then quiet checks.
void ShowMoves(Position *p);

// Handlers of the database commands (commands_db).
void Save(char *args);
void Load(char *args);
void Book(char *args);
// "bookup <file.pgn>" builds "Book.db"; "bookup <file.pgn> <out.bin>" writes a Polyglot book
// from the games instead and leaves "Book.db" alone.
void BuildBook(char *args);
// "polybook <file>" plays from a Polyglot book beside Velk's own; "polybook off" stops.
void PolyBook(char *args);
// "bookcheck [depth] [processes]": checks every move the book would play by a search of that
// depth, in that many worker processes (by default one a processor, at most 8).
void BookCheck(char *args);
void Flatten(char *args);
void Prefs(char *args);
void BuildEco(char *args);
void ShowEco(char *args);

// Writes the game that led to p to file_name as the engine sees it: the engine's name on its side,
// the opponent's on the other.
void SaveGame(Position *p, const char *file_name);

// Handlers of the analysis and benchmark commands (commands_analysis).
void Perft(char *args);
void Benchmark(char *args);
void TestNext(char *args);
void Conf(char *args);
// "multipv N": the principal variations a search shows, best first (1 to 64).
void MultiPVCmd(char *args);
// The static evaluation of the current position term by term, ending with "Total: N".
void EvalCmd(char *args);
void NnueCmd(char *args);
