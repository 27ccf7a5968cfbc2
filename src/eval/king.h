// King safety (pawn shelter weighted by the attacker's material), king placement and development.
#pragma once

#include "board/types.h"
#include "eval/side.h"

struct Position;
struct PawnFacts;

// Tables for White, a1 first; Black reads the square sq ^ 56.
// clang-format off
inline constexpr int KingPosMiddlegame[64] = {
    -100,    0, -200, -300, -300, -200,    0, -100,
    -100, -100, -200, -300, -300, -200, -100, -100,
    -300, -300, -300, -300, -300, -300, -300, -300,
    -400, -400, -400, -400, -400, -400, -400, -400,
    -500, -500, -500, -500, -500, -500, -500, -500,
    -600, -600, -600, -600, -600, -600, -600, -600,
    -700, -700, -700, -700, -700, -700, -700, -700,
    -800, -800, -800, -800, -800, -800, -800, -800,
};
inline constexpr int KingPosEndgame[64] = {
    -300, -300, -300, -300, -300, -300, -300, -300,
    -300, -200, -100, -100, -100, -100, -200, -300,
    -300, -100,    0,  100,  100,    0, -100, -300,
    -300, -100,  100,  200,  200,  100, -100, -300,
    -300, -100,  200,  300,  300,  200, -100, -300,
    -300, -100,  200,  300,  300,  200, -100, -300,
    -300, -100, -100, -100, -100, -100, -100, -300,
    -300, -300, -300, -300, -300, -300, -300, -300,
};
inline constexpr int KingPosEndgameKingSide[64] = {
    -600, -500, -400, -300, -300, -300, -300, -300,
    -600, -300, -200, -100, -100, -100, -100, -100,
    -600, -300, -200, -100,    0,  100,  100,    0,
    -600, -300, -200, -100,  100,  200,  200,  100,
    -600, -300, -200, -100,  200,  300,  300,  200,
    -600, -300, -200, -100,  200,  300,  300,  200,
    -600, -300, -200, -100, -100, -100, -100, -100,
    -600, -500, -400, -300, -300, -300, -300, -300,
};
inline constexpr int KingPosEndgameQueenSide[64] = {
    -300, -300, -300, -300, -300, -400, -500, -600,
    -100, -100, -100, -100, -100, -200, -300, -600,
       0,  100,  100,    0, -100, -200, -300, -600,
     100,  200,  200,  100, -100, -200, -300, -600,
     200,  300,  300,  200, -100, -200, -300, -600,
     200,  300,  300,  200, -100, -200, -300, -600,
    -100, -100, -100, -100, -100, -200, -300, -600,
    -300, -300, -300, -300, -300, -400, -300, -600,
};
inline constexpr int QueenPosDevelopment[64] = {
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,   30,   30,   30,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
    -200, -200,    0,    0,    0,    0, -200, -200,
};
// clang-format on

constexpr int Development = -100;
constexpr int PawnDevelopmentBlocked = -100;
constexpr BitBoard WKingOpeningMask = (1ULL << d1) | (1ULL << e1);
constexpr BitBoard BKingOpeningMask = (1ULL << d8) | (1ULL << e8);

// King safety from the pawn shelter.
SideScores KingSafetySides(const Position *p, int wphase, int bphase, const PawnFacts &pf);

// Both kings' placement, blending the middlegame and endgame tables by the opponent's material.
SideScores KingPlacementSides(const Position *p, int wphase, int bphase, const PawnFacts &pf);

// Development while the root phase is the opening.
SideScores DevelopmentSides(const Position *p);

// The same terms from White's view.
inline int ScoreKingSafety(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return KingSafetySides(p, wphase, bphase, pf).ForWhite();
}
inline int ScoreKingPlacement(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return KingPlacementSides(p, wphase, bphase, pf).ForWhite();
}
inline int ScoreDevelopment(const Position *p) {
    return DevelopmentSides(p).ForWhite();
}
