// Cheap mate-in-one threat test on piece sets and attack tables.
#pragma once

struct Position;

// True when side has a queen, rook or bishop check that covers every flight square, cannot be
// captured and, at a distance, cannot be blocked. A fast heuristic, not a proof. Read only.
bool MateThreat(const Position *p, int side);
