// ECO classification: positions mapped to texts that start with the three-character code.
#pragma once

#include <cstddef>

#include "board/types.h"

struct Position;
struct TreeNode;

extern TreeNode *EcoDB; // loaded on first use

// Longest text kept for a position.
constexpr size_t MaxEcoText = 127;

// Builds "Eco.db" in the working directory from a file of two-line entries (command "eco").
// A file without a single entry leaves the database as it was ("No games found in <file>").
void ParseEcoPgn(const char *fname);

// Drops the database in memory; the next lookup loads the file again (and reports it again
// when it is damaged).
void CloseEco();

// Loads the database if needed, without reporting a missing file; false when there is none
// or it holds nothing.
bool EcoDatabaseReady();

// A malloc'ed copy of the text stored for the position key (release it with free), or nullptr.
char *GetEcoCode(hash_t hkey);

// True when the position key is classified (loads the database like GetEcoCode).
bool IsEcoPosition(hash_t hkey);

// Classifies the game that led to p: the text of its deepest classified position goes to
// result (room for 128 characters); result is not written when nothing is found.
bool FindEcoCode(const Position *p, char *result);
