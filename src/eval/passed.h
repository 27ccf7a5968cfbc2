// Passed pawns: rank bonuses scaled by the opponent's material, covered and connected passers,
// rooks behind, the square rule, pawn races and outside passers.
#pragma once

#include "eval/side.h"

struct Position;
struct PawnFacts;

inline constexpr int PassedPawn[8] = {0, 32, 64, 128, 256, 512, 1024, 0};
inline constexpr int PassedPawnBlocked[8] = {0, 16, 48, 96, 192, 384, 768, 0};
inline constexpr int PassedPawnConnected[8] = {0, 4, 12, 24, 48, 96, 192, 0};
inline constexpr int DistantPassedPawn[35] = {
    500, 300, 300, 300, 200, 200, 150, 150, 150, 100, 100, 50, 50, 50, 0, 0, 0, 0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,  0,  0, 0, 0};
constexpr int CoveredPassedPawn6th = 200;
constexpr int CoveredPassedPawn7th = 600;
constexpr int RookBehindPasser = 12;
constexpr int PawnOutrunsKing = 6000;

// Passed pawn score by side (a won race counts for the side that wins it).
SideScores PassedPawnSides(const Position *p, int wphase, int bphase, const PawnFacts &pf);

inline int ScorePassedPawns(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return PassedPawnSides(p, wphase, bphase, pf).ForWhite();
}
