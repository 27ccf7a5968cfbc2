// Move notation: SAN and coordinate writers, strict and lenient readers; the FEN placement text
// of a board.
#pragma once

#include "board/types.h"

struct Position;
struct heap;
typedef struct heap *heap_t;

// Writes the SAN text of a legal move into buffer (at least 16 characters) and returns buffer.
// The position is used as scratch and is unchanged afterwards.
char *SAN(Position *p, move_t move, char *buffer);

// The target square coordinates give a move: its to-square, but in Chess960 a castle's rook square
// (the king takes its own rook).
int CoordinateTarget(move_t move);

// Coordinate text ("e2e4", "e5xd6", "a7xb8Q") in a static buffer valid until the next call.
char *IcsSan(move_t move);

// Strict SAN reader: the legal move the text names, or 0. A text that fits moves of two pieces
// ("Nd2" with knights on b1 and f1) is no move; *ambiguous (when given) then tells so.
move_t ParseSAN(Position *p, const char *text, bool *ambiguous = nullptr);
move_t ParseSanWithHeap(Position *p, const char *text, heap_t heap, bool *ambiguous = nullptr);

// Lenient coordinate reader for typed and interface input ("e2e4", "e7e8q", "O-O", a castle also
// as the king's two squares or the king taking its own rook): a legal move or 0.
move_t ParseGSAN(Position *p, const char *text);
move_t ParseGsanInternal(Position *p, const char *text, heap_t heap);

// The placement field of a FEN ("rnbqkbnr/pppppppp/8/...") for squares a1 to h8 (rank * 8 + file),
// each a piece letter (upper case White, lower case Black) or 0 for an empty square. out takes at
// least 72 characters.
void PlacementText(const char squares[64], char *out);
