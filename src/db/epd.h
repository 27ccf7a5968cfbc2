// The operations of an EPD record that a test suite judges a search by: the "bm" (best moves)
// and "am" (avoid moves) lists. The board reads the position fields and hands back the rest.
#pragma once

#include "board/position.h"
#include "board/types.h"

constexpr int MaxEpdMoves = 63;

// Both lists zero-terminated.
struct EpdOperations {
    move_t best[MaxEpdMoves + 1] = {};
    move_t avoid[MaxEpdMoves + 1] = {};
};

// Reads the operations (the text ReadEPD hands back after the position fields) for position p.
// A list holds the different words that are legal SAN moves in p, at most MaxEpdMoves; each is
// reported once as it is read ("best move is <SAN>", "bad move is <SAN>"). Only the first 14
// operations are examined. A null text reads as no operations.
EpdOperations ReadEpdOperations(Position *p, const char *text);
