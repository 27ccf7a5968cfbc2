// Passed pawns: rank bonuses scaled by the opponent's material, covered and connected passers,
// rooks behind, the square rule, pawn races and outside passers.
#pragma once

#include "eval/weights.h"

#include "eval/side.h"

struct Position;
struct PawnFacts;

// Passed pawn score by side (a won race counts for the side that wins it).
SideScores PassedPawnSides(const Position *p, int wphase, int bphase, const PawnFacts &pf);

inline int ScorePassedPawns(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return PassedPawnSides(p, wphase, bphase, pf).ForWhite();
}
