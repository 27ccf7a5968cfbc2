// Thinking lines for interfaces: XBoard post lines and UCI info lines, each with its own score
// convention, and the move and score texts they use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// The kind of score a line reports: exact, or the bound of a fail high (lower) or low (upper).
enum ScoreBound : int { ExactBound = 0, LowerScoreBound = 1, UpperScoreBound = 2 };

// Centipawns of the XBoard protocol; a mate in N moves is 100000 + N, being mated in N is
// -100000 - N. `score` is in millipawns (the search's mate convention).
int XBoardScore(int score);

// "cp 25" or "mate 3" / "mate -2" as UCI writes scores.
char *UciScoreText(int score, char *buffer, size_t len);

// Pure coordinates as UCI writes moves: "e2e4", "e7e8q", the king's two squares for castling
// (in Chess960 the king taking its own rook).
char *UciMoveText(move_t move, char *buffer);

// Permille of the transposition table used by the current search generation (a sample).
int HashFull();

// One XBoard post line "depth score time nodes text" (the text cut to 80 characters at a move
// boundary). `score` is from the engine's side already.
void PostLine(int depth, int score, unsigned int time, uint32_t nodes, const char *text, char mark);

// One UCI info line. `pv` holds `pv_len` moves from the searched position; `multipv` > 0 numbers
// the line among several.
void UciInfo(int depth, int seldepth, int score, ScoreBound bound, unsigned int time,
             uint32_t nodes, const move_t *pv, int pv_len, int multipv = 0);
