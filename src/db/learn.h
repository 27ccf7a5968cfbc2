// Book learning: positions marked preferred or avoided ("Learn.db"), and the games the
// engine saved automatically, which are added to the book at start-up.
#pragma once

#include <cstdint>

#include "board/types.h"

struct TreeNode;

enum MoveCategory : int32_t { GoodMove = 1, BadMove = 2 };

// Stored as two signed 32-bit little-endian integers in this order.
struct LearnEntry {
    int32_t flags;       // MoveCategory bits
    int32_t learn_value; // written as 0
};

extern TreeNode *LearnDB; // loaded from "Learn.db" in the working directory on first use
                          // (a damaged file is reported)

// The entry stored under the key of the position reached by a move; false when none.
bool GetLearnEntry(hash_t hk, LearnEntry *entry);
void PutLearnEntry(hash_t hk, int learn_value, int flags);

// Reads a preference file of SAN lines with "!" / "?" marks into "Learn.db" (command "prefs").
// A damaged "Learn.db" is never rewritten from what could be read of it: it is kept as
// "Learn.db.damaged" and the new file holds only this file's marks (says so).
void CreateLearnDB(const char *file_name);
// Drops the learning database in memory; the next use loads the file again.
void CloseLearnDB();

// Start-up: adds the games of "save_000.pgn", "save_001.pgn", ... to the book and deletes
// each file once its games are safely in the written book. A file with a game that cannot be
// learnt (no result, or a set-up start) is renamed "unlearned_NNN.pgn" instead, and says so.
void DoBookLearning();
