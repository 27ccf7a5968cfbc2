// PGN games: writing a game, replaying a saved one, and the tolerant token
// scanners shared by every reader of game collections (loading, book building, learning,
// annotation).
#pragma once

#include <cstddef>
#include <cstdio>

struct Position;

struct PGNHeader {
    char event[64];
    char site[64];
    char date[64];
    char round[64];
    char white[64];
    char black[64];
    char result[8];
    int white_elo; // 0 when the tag is absent
    int black_elo;
    char fen[128]; // the start position of a game that does not begin at the initial one
    bool chess960; // the Variant tag names Chess960 ("Chess960", "Fischerandom", "Chess 960")
};

// Forgets any text the scanners still hold; call it whenever a new file is opened.
void ResetPGNReader();

// Reads the next tag section into header (cleared first): 0 when one was read, 1 at end of file.
int ScanHeader(FILE *fin, PGNHeader *header);

// Copies the next move candidate of the current game into nextMove (size bytes, tokens that
// do not fit are passed over) and returns 0; returns 1 at the game's result token or at the
// end of the file. Comments, variations, move numbers and glyphs are skipped.
int ScanMove(FILE *fin, char *nextMove, size_t size);

// Writes the game that led to p to file_name, replacing the file only once the whole game is
// written; nothing is written for a game without moves. A failure prints "Can't save game to
// <file>: <reason>" and leaves an existing file as it was. p ends as it was. A game that did not
// start at the initial position also gets "SetUp" and "FEN" tags, so that it can be replayed; a
// Chess960 game (Chess960 in board/position.h) gets `[Variant "Chess960"]` and the FEN tags always.
// white and black are the players' names for the tags. result, when given, is the result of a
// game that has not ended on the board (a loaded game that was won on time or by resignation),
// written instead of "*".
void WriteGame(Position *p, const char *file_name, const char *white, const char *black,
               const char *result = nullptr);

// How a loading went.
enum class GameLoad { Loaded, CannotOpen, NoGame };
// Replays the first game of file_name onto p (a fresh initial position, set up from the
// game's "FEN" tag when it has one); its tags go to header when given. A file that cannot be
// opened is reported ("Can't open <file>: <reason>") and leaves p as it was; so does a file
// without a game, without a message. A loaded game sets the rules (Chess960 in board/position.h)
// to its Variant tag's: Chess960, or standard chess without one.
GameLoad LoadGame(Position *p, const char *file_name, PGNHeader *header = nullptr);
