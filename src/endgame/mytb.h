// Tablebase access layer on the Gaviota tablebase files (3 to 5 men, ".gtb.cp*").
//
// Tables are numbered by material; a negative number means the table holds the material with the
// colours exchanged. An index packs the whole position into 32 bits: the first side's king, the
// second side's king and the other men in table order, 6 bits each, and in bits 30-31 which of the
// other men (1..3) is a pawn that has just made a double step (0: no en passant).
#pragma once

#include <cstdint>

// Non-zero asks IInitializeTb to test every table it registers with one probe.
extern int TB_CRC_CHECK;

constexpr int TbNoEnPassant = 128; // the en-passant argument of the index functions for none
constexpr int TbNoValue = 32767;   // L_TbtProbeTable's answer when it cannot tell

// Index function of a table: square lists of the table's first and second side (the slot layout of
// InitializeCounters, king in slot 15), the en-passant square or TbNoEnPassant, and 1 when the
// lists come from the colour-exchanged position (every square is then mirrored top to bottom).
using PfnCalcIndex = uint32_t (*)(const int *first, const int *second, int ep, int invert);

// Registers the tables found in the directories of paths (separated by "," or ";"). Answers the
// number of men of the largest tables found (3, 4 or 5), or 0.
int IInitializeTb(const char *paths);

// Sets up the block cache, without which nothing can be probed. Gaviota keeps its own cache memory
// of that size, so the layer takes buffer (from malloc) and releases it. Non-zero on success.
int FTbSetCacheSize(void *buffer, unsigned long size);

// Table number for the piece counters (White's pawns .. queens, then Black's); 0 when no table
// for that material is registered.
int IDescFindFromCounters(const int *counts);

// The same numbering whether or not a table was registered; 0 beyond 5 men or without men.
int TbTableNumber(const int *counts);

// Non-zero when table (positive) can be probed with side (0 White, 1 Black) to move.
int FRegisteredFun(int table, int side);

PfnCalcIndex PfnIndCalcFun(int table, int side);

// Value of the position: positive v when the side to move mates in 32768 - v moves, negative v when
// it is mated in v + 32766 moves, 0 for a draw, TbNoValue when unknown (also for a mate in one,
// which the scale cannot hold).
int L_TbtProbeTable(int table, int side, uint32_t index);

// A position taken back out of an index, in table orientation: kings first, squares 0..63.
struct TbPosition {
    int count;      // men, kings included
    int square[5];  // the first side's king, the second side's king, then the other men
    int kind[5];    // Pawn .. King
    int side[5];    // 0 the table's first side, 1 the second
    int en_passant; // target square, or TbNoEnPassant
};

// Decodes an index of table (positive); false when it does not describe a placement.
bool TbDecodeIndex(int table, uint32_t index, TbPosition *out);
