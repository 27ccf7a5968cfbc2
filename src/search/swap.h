// Static exchange evaluation on the incrementally kept attack sets.
#pragma once

#include "board/types.h"

struct Position;

// Exchange scale, independent of the evaluation's piece values (a pawn is 100).
inline constexpr int SwapValue[7] = {0, 100, 300, 300, 500, 900, 10000};

// Material outcome, in SwapValue units and for the side making it, of the move followed by the best
// sequence of recaptures on its target square. Quiet moves give 0 (safe) or a loss. Read only.
int SwapOff(const Position *p, move_t move);
