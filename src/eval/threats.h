// Threats against pieces (by pawns, by lesser pieces, against undefended ones) and the safe
// checks a side has against the enemy king.
#pragma once

#include "eval/weights.h"

#include "eval/side.h"

struct Position;

// Side C's threats against the opponent's pieces, from C's view; middlegame and endgame values
// blended by the opponent's material.
SideScores ThreatSides(const Position *p, int wphase, int bphase);

// Checks a side can give from squares the opponent does not attack, faded with the opponent's
// material like the king zone attacks.
SideScores SafeCheckSides(const Position *p, int wphase, int bphase);

inline int ScoreThreats(const Position *p, int wphase, int bphase) {
    return ThreatSides(p, wphase, bphase).ForWhite();
}
inline int ScoreSafeChecks(const Position *p, int wphase, int bphase) {
    return SafeCheckSides(p, wphase, bphase).ForWhite();
}
