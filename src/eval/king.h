// King safety (pawn shelter weighted by the attacker's material), king placement and development.
#pragma once

#include "eval/weights.h"

#include "board/types.h"
#include "eval/side.h"

struct Position;
struct PawnFacts;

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
