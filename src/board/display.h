// The board diagram and the move list printed at the console and when the position is found
// inconsistent.
#pragma once

#include "board/position.h"

// Board with side-to-move marker and material (level 0); the key, the signature index and the mate
// threats at DebugLevel.
void ShowPosition(const Position *p);
// Every move of the game log up to the current entry in coordinate notation, one per line.
void ShowMoveList(const Position *p);
// Prints the board and the move list, flushes standard output and aborts.
[[noreturn]] void Panic(const Position *p);
