// Thinking on the opponent's time and analysis mode.
#pragma once

#include "board/types.h"

struct Position;

extern move_t PBActMove; // the prediction the running ponder search assumes
extern int PBHit;        // the opponent played PBActMove
extern move_t PBAltMove; // the opponent's move when it was not the prediction

// Ponders on p (the opponent to move): 0 nothing played, 1 the opponent's (unpredicted) move has
// been played, 2 the predicted move and the engine's answer have both been played.
int PermanentBrain(Position *p);

// Analyses a copy of p until a move or an interrupting command arrives.
void AnalysisMode(Position *p);
