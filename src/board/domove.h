// Making and unmaking moves with incremental updates of every derived field of the position.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Plays a pseudo-legal move of the side to move; legality is the caller's test afterwards.
void DoMove(Position *p, move_t move);
// Takes back the last move; move must be the move that was played.
void UndoMove(Position *p, move_t move);
void DoNull(Position *p);
void UndoNull(Position *p);
// A change of the side to move recorded in the game (a null move that, unlike the search's,
// keeps the fifty-move count and the repetition history going), and its take-back.
void DoSideChange(Position *p);
void UndoSideChange(Position *p);
// Takes back the last entry of the game record, a move or a side change; false at ply 0.
bool UndoLast(Position *p);

constexpr bool IsSliding(int type) {
    return type >= Bishop && type <= Queen;
}
void DoCastle(Position *p, move_t move);
void UndoCastle(Position *p, move_t move);

// Doubles the game log and the attack frames once ply reaches their size (exits when memory runs
// out or the game passes 65535 half-moves, the reach of ply).
void GrowGameLog(Position *p, unsigned int newPly);
