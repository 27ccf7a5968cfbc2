// Polyglot opening books: the ".bin" format that most chess interfaces read. Entries of 16
// bytes (key, move, weight, learn; big-endian) sorted by key, the key computed from the position
// with the format's own random table. Velk reads such a book beside its own "Book.db" and can
// write one from its book's statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/types.h"

struct Position;
struct TreeNode;

struct PolyglotEntry {
    uint64_t key;
    uint16_t move; // to square | from square << 6 | promotion (1 knight .. 4 queen) << 12
    uint16_t weight;
    uint32_t learn;
};

constexpr size_t PolyglotEntrySize = 16;
// Candidates collected for one position; further entries of the key are ignored.
constexpr int MaxPolyglotMoves = 64;

// The format's key of a position. The en-passant file counts only when a pawn of the side to
// move stands beside the pawn that has just made the double step.
uint64_t PolyglotKey(const Position *p);

// Velk's move code in the format's encoding (castling as the king taking its own rook).
uint16_t PolyglotMove(move_t move);
// The legal move of p that the format's move stands for, or 0.
move_t FromPolyglotMove(Position *p, uint16_t move);

void EncodePolyglotEntry(const PolyglotEntry &e, unsigned char out[PolyglotEntrySize]);
PolyglotEntry DecodePolyglotEntry(const unsigned char in[PolyglotEntrySize]);

// Uses the book file at path from now on; null, "" or "off" closes the book in use. A file
// that cannot be opened or holds no entry is reported and leaves no book in use; returns
// whether a book (or, for "off", none) is in use as asked.
bool SetPolyglotBook(const char *path);
// The file of the book in use, or null.
const char *PolyglotBookPath();

struct PolyglotCandidate {
    move_t move;
    uint16_t weight;
    uint32_t learn;
};

// The legal moves the book in use holds for p, by weight descending (file order on equal
// weights); returns their number (0 without a book).
int GetPolyglotMoves(Position *p, PolyglotCandidate *out);
// A move chosen with probability weight / total weight of the position, or 0.
move_t SelectPolyglot(Position *p);
// Lists the candidates of p in the style of the "book" table; nothing without a book.
void QueryPolyglot(Position *p);

// Writes the entries, sorted by key (then weight descending, then move), to name through a
// temporary file; false (errno set) when the file cannot be written.
bool WritePolyglotBook(const char *name, std::vector<PolyglotEntry> entries);

// The format's entries for a book tree of Velk's own: every position reached from the initial
// position through the book's moves, with the moves Velk would play there and their choice
// probability as weight (scaled to 65535, at least 1). Moves the book check marked unplayable
// are left out; the user's learning marks are not applied.
std::vector<PolyglotEntry> PolyglotEntriesFromBook(const TreeNode *book);
