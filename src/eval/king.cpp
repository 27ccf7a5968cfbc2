#include "eval/king.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/side.h"
#include "eval/weights.h"

namespace {

// Shelter weakness of side C's king wing; a fianchetto is sound with its bishop in place and weak
// when only the enemy keeps a bishop of the colour of the holes. The holes of White's king-side
// fianchetto are light squares; mirroring the board swaps the square colours.
template <int C> int Weakness(const Position *p, const PawnFacts &pf) {
    constexpr int E = OPP(C);
    const BitBoard own_bishops = p->mask[C][Bishop], enemy_bishops = p->mask[E][Bishop];
    const bool king_side = SquareFile(p->king_sq[C]) >= 4;
    int w = king_side ? KingSideShelterOf<C>(pf) : QueenSideShelterOf<C>(pf);
    if (pf.flags & FianchettoFlag<C>(king_side)) {
        const int bishop_sq = RelativeSquare<C>(king_side ? g2 : b2);
        const BitBoard holes = king_side == (C == White) ? WhiteSquaresMask : BlackSquaresMask;
        if (own_bishops & SetMask(bishop_sq)) {
            w -= 1;
        } else if (!(own_bishops & holes) && (enemy_bishops & holes)) {
            w += 2;
        }
    }
    if (p->mask[E][Queen]) w *= 2;
    return w;
}

// Enemy pieces other than pawns and the king bearing on side C's king and its neighbours: a
// penalty by their number and by the zone squares they attack.
template <int C> int KingZoneAttack(const Position *p) {
    constexpr int E = OPP(C);
    const int k = p->king_sq[C];
    const BitBoard pieces = p->mask[E][0] & ~p->mask[E][Pawn] & ~SetMask(p->king_sq[E]);
    const AtkFrame *atk = Attacks(p);
    BitBoard attackers = 0;
    int squares = 0;
    for (BitBoard zone = atk->to[k] | SetMask(k); zone;) {
        const BitBoard a = atk->fr[Poplsb(&zone)] & pieces;
        attackers |= a;
        squares += a != 0;
    }
    const int n = Popcount(attackers);
    return KingZoneAttackers[n < 7 ? n : 7] + KingZoneAttacks * squares;
}

// Side C's king placement, from C's view: the middlegame table fades into the endgame table as
// the opponent's material (enemy_phase) shrinks.
template <int C> int KingPlacement(const Position *p, const int *endgame, int enemy_phase) {
    const int k = RelativeSquare<C>(p->king_sq[C]);
    return (ScaleDown[enemy_phase] * endgame[k] + ScaleUp[enemy_phase] * KingPosMiddlegame[k]) >> 4;
}

// Side C's development, from C's view.
template <int C> int SideDevelopment(const Position *p) {
    constexpr auto R = RelativeSquare<C>;
    const BitBoard pawns = p->mask[C][Pawn], pieces = p->mask[C][0];
    int d = 0;
    if ((pawns & SetMask(R(e2))) && (pieces & SetMask(R(e3)))) d += PawnDevelopmentBlocked;
    if ((pawns & SetMask(R(d2))) && (pieces & SetMask(R(d3)))) d += PawnDevelopmentBlocked;
    if (SetMask(p->king_sq[C]) & (C == White ? WKingOpeningMask : BKingOpeningMask))
        d += Development;
    for (BitBoard x = p->mask[C][Queen]; x;)
        d += QueenPosDevelopment[R(Poplsb(&x))];
    return d;
}

} // namespace

// A king's weakness counts by the attacker's material: White's by bphase, Black's by wphase.
SideScores KingSafetySides(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    return {-4 * Weakness<White>(p, pf) * ScaleUp[bphase] -
                Scale16(KingZoneAttack<White>(p), ScaleUp[bphase]),
            -4 * Weakness<Black>(p, pf) * ScaleUp[wphase] -
                Scale16(KingZoneAttack<Black>(p), ScaleUp[wphase])};
}

SideScores KingPlacementSides(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    const int wings = pf.flags & (PawnsOnKingSide | PawnsOnQueenSide);
    const int *endgame = wings == PawnsOnKingSide    ? KingPosEndgameKingSide
                         : wings == PawnsOnQueenSide ? KingPosEndgameQueenSide
                                                     : KingPosEndgame;
    return {KingPlacement<White>(p, endgame, bphase), KingPlacement<Black>(p, endgame, wphase)};
}

SideScores DevelopmentSides(const Position *p) {
    return {SideDevelopment<White>(p), SideDevelopment<Black>(p)};
}
