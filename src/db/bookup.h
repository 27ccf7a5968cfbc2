// The opening book: statistics of the games in which positions were reached, built from PGN
// collections, consulted for book moves and reduced to its frequent positions.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "db/learn.h"

struct Position;
struct TreeNode;
class TreeIndex;

// Stored under the key of the position a move leads to, seen from the side that made the
// move: five unsigned 32-bit little-endian integers in this order.
struct BookEntry {
    uint32_t win;
    uint32_t loss;
    uint32_t draw;
    uint32_t sum_elo; // over the games where the mover's rating was known
    uint32_t n_elo;
};

struct BookQuery {
    BookEntry be;
    LearnEntry le; // zeros when the learning database has no entry
    bool refuted;  // marked unplayable by the book check
};

constexpr int MaxBookMoves = 32;

extern TreeNode *BookDB; // loaded on first use

// Loads "Book.db" (working directory, else the database directories) into *db; reports a
// missing book once per process, a damaged one once until the book is closed.
void OpenBookFile(TreeNode **db);
void CloseBook();

bool GetBookEntry(hash_t hk, BookEntry *entry);

// Candidates of p in generation order (at most MaxBookMoves); returns their number.
int GetAllBookMoves(Position *p, move_t *book_moves, BookQuery *entries);
// The same from a given book tree, with or without the learning entries (the book check's marks
// always count).
int GetBookMovesFrom(const TreeNode *book, bool with_learning, Position *p, move_t *book_moves,
                     BookQuery *entries);
// The same from an index of a book tree, for walks that look up every move of many positions.
int GetBookMovesFrom(const TreeIndex &book, bool with_learning, Position *p, move_t *book_moves,
                     BookQuery *entries);
// The key of the position after a move, computed without making it: for every move but castling,
// en-passant captures, and rook moves and rook captures while castling rights remain (which
// right they take depends on where the rooks started); 0 for those.
hash_t KeyAfterPlainMove(const Position *p, move_t move);
// Descending by game count, stable.
void SortBook(int cnt, move_t *mvs, BookQuery *entries);
// Normalised choice weights.
void CalculatePropabilities(int cnt, const BookQuery *entries, double *props);

// A book move for the side to move, or 0.
move_t SelectBook(Position *p);
// Lists the candidates of p (commands "book" and "bk").
void QueryBook(Position *p);

// Builds "Book.db" in the working directory from the games of a PGN file alone. A file without
// a usable game ("No games found in <file>") or a missing ECO database leaves the book as it
// was, in memory and on the disk.
void Bookup(const char *file_name);

struct BookupResult {
    int added;    // games that added a position to the book
    int skipped;  // games without a result or from a set-up position
    bool written; // the book holds them on the disk (also true when there was nothing to add)
};
// A book tree of the games of a PGN file alone, built in memory with the messages of "bookup";
// *games gets the number of games that added a position, -1 (and the result is null) when the
// file cannot be read or the ECO database is missing.
TreeNode *BuildBookTree(const char *file_name, int *games);
// Adds the games of a PGN file to the current book and writes it as "Book.db" in the working
// directory, quietly; the book is not written when no game was added. A damaged book is never
// written from what could be read of it: the games are not added (said once per file). written
// is false when the file could not be read, the ECO database is missing, the book is damaged or
// it was not written.
BookupResult BookupQuiet(const char *file_name);

// Writes "Book2.db" with the entries reached in more than threshold games.
void FlattenBook(int threshold);
