// The book check's marks: book moves that a short search of the engine's own found to lose more
// than about a pawn against the best move, and which are therefore never played. They live in a
// side table, "BookCheck.db" (a tree file keyed like "Book.db" by the position the move leads to,
// holding the loss and the depth of the check), so that "Book.db" keeps its format and older
// programs read it unchanged. The check itself searches, so it runs on the driver's floor.
#pragma once

#include <cstdint>

#include "board/types.h"

inline constexpr char BookCheckFileName[] = "BookCheck.db";
// A move losing more than this (millipawns) against the best move is unplayable.
constexpr int BookCheckMaxLoss = 1000;

struct BookCheckMark {
    int32_t loss;  // millipawns against the best move found
    int32_t depth; // of the search that found it
};

// True when the table marks the move into the position with this key unplayable. The table is
// loaded on first use from the working directory, else the database directories; without one
// no move is marked.
bool IsRefutedBookMove(hash_t key_after, BookCheckMark *mark = nullptr);
// Drops the table in memory; the next question loads it again.
void CloseBookCheck();

// A new empty table in memory, used instead of the file (a check begins: nothing is marked).
void ClearBookCheck();
void MarkRefutedBookMove(hash_t key_after, const BookCheckMark &mark);
// Writes the table in memory to "BookCheck.db" in the working directory; false (errno set) when
// it cannot be written.
bool SaveBookCheck();
