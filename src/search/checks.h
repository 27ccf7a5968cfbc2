// Check detection for the many moves of one node: what does not depend on the move is worked out
// once per node.
#pragma once

#include "board/types.h"

struct Position;

// Squares whose piece alone stands between a slider of the side to move and the enemy king: such
// a piece uncovers a check by leaving (however it moves, as IsCheckingMove counts it).
BitBoard DiscoveringSquares(const Position *p);

// IsCheckingMove(p, move), given DiscoveringSquares(p).
bool GivesCheck(const Position *p, move_t move, BitBoard discovering);
