// Threats against pieces (by pawns, by lesser pieces, against undefended ones) and the attack
// on the enemy king: safe checks and king danger.
#pragma once

#include "eval/weights.h"

#include "eval/side.h"

struct Position;

// Side C's threats against the opponent's pieces, from C's view; middlegame and endgame values
// blended by the opponent's material.
SideScores ThreatSides(const Position *p, int wphase, int bphase);

// Checks a side can give from squares the opponent does not attack, and the danger to the enemy
// king from several pieces bearing on its zone; faded with the opponent's material like the king
// zone attacks.
SideScores KingAttackSides(const Position *p, int wphase, int bphase);

inline int ScoreThreats(const Position *p, int wphase, int bphase) {
    return ThreatSides(p, wphase, bphase).ForWhite();
}
inline int ScoreKingAttack(const Position *p, int wphase, int bphase) {
    return KingAttackSides(p, wphase, bphase).ForWhite();
}
