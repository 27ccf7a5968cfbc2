#include "eval/threats.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/magic.h"
#include "board/movedata.h"
#include "board/position.h"
#include "eval/side.h"
#include "eval/weights.h"

namespace {

// The squares side C's pieces of one kind attack.
inline BitBoard AttacksOf(const Position *p, int color, int type) {
    const BitBoard *atk_to = AtkTo(p);
    BitBoard a = 0;
    for (BitBoard x = p->mask[color][type]; x;)
        a |= atk_to[Poplsb(&x)];
    return a;
}

// Side C's threats, from C's view. An attack by a minor piece counts against a rook or queen or
// an undefended target, an attack by a rook against a queen or an undefended target.
template <int C> int SideThreats(const Position *p, int enemy_phase) {
    constexpr int E = OPP(C);
    const BitBoard pawn_attacks = PawnAttacks<C>(p->mask[C][Pawn]);
    const BitBoard minors = p->mask[C][Knight] | p->mask[C][Bishop];
    const BitBoard rooks = p->mask[C][Rook], king = SetMask(p->king_sq[C]);
    const BitBoard *atk_from = AtkFrom(p);
    int mg = 0, eg = 0;
    const auto add = [&](const int *middlegame, const int *endgame, int i) {
        mg += middlegame[i];
        eg += endgame[i];
    };
    for (BitBoard x = p->mask[E][0] & ~SetMask(p->king_sq[E]); x;) {
        const int sq = Poplsb(&x), type = p->piece[sq] > 0 ? p->piece[sq] : -p->piece[sq];
        const BitBoard attackers = atk_from[sq] & p->mask[C][0];
        if (!attackers) continue;
        const bool defended = atk_from[sq] & p->mask[E][0];
        if (type != Pawn && (pawn_attacks & SetMask(sq)))
            add(ThreatByPawnMiddlegame, ThreatByPawnEndgame, type);
        if ((attackers & minors) && (!defended || type >= Rook))
            add(ThreatByMinorMiddlegame, ThreatByMinorEndgame, type);
        if ((attackers & rooks) && (!defended || type == Queen))
            add(ThreatByRookMiddlegame, ThreatByRookEndgame, type);
        if (!defended) {
            add(HangingMiddlegame, HangingEndgame, type);
            if (attackers & king) add(ThreatByKingMiddlegame, ThreatByKingEndgame, type);
        }
    }
    return (ScaleUp[enemy_phase] * mg + ScaleDown[enemy_phase] * eg) >> 4;
}

// Side C's attack on the enemy king, from C's view: a bonus for each kind of safe check (a
// checking square that a piece of that kind reaches, not holding an own piece and attacked by no
// enemy piece), and the king danger, which grows with the square of the weighted count of
// attackers of the king's zone, of the zone squares attacked and of the safe checks.
template <int C> int SideKingAttack(const Position *p) {
    constexpr int E = OPP(C);
    const int k = p->king_sq[E];
    const BitBoard occupied = p->mask[White][0] | p->mask[Black][0];
    const BitBoard zone = KingEPM[k] | SetMask(k);
    const BitBoard *atk_to = AtkTo(p);
    BitBoard safe = ~p->mask[C][0];
    for (BitBoard x = p->mask[E][0]; x;)
        safe &= ~atk_to[Poplsb(&x)];
    const BitBoard diagonal = BishopAttacks(k, occupied), line = RookAttacks(k, occupied);
    const BitBoard checks[6] = {0, 0, KnightEPM[k], diagonal, line, diagonal | line};
    int s = 0, danger = 0, attackers = 0;
    BitBoard attacked = PawnAttacks<C>(p->mask[C][Pawn]);
    for (int type = Knight; type <= Queen; type++) {
        BitBoard reach = 0;
        for (BitBoard x = p->mask[C][type]; x;) {
            const BitBoard a = atk_to[Poplsb(&x)];
            reach |= a;
            if (a & zone) {
                danger += KingAttackerWeight[type];
                attackers++;
            }
        }
        attacked |= reach;
        if (checks[type] & reach & safe) {
            s += SafeCheck[type];
            danger += KingDangerCheck[type];
        }
    }
    if (attackers < 2) return s;
    danger += KingDangerSquare * Popcount(zone & attacked) + KingDangerBase;
    if (!p->mask[C][Queen]) danger -= KingDangerNoQueen;
    return danger > 0 ? s + danger * danger / 256 : s;
}

} // namespace

SideScores ThreatSides(const Position *p, int wphase, int bphase) {
    return {SideThreats<White>(p, bphase), SideThreats<Black>(p, wphase)};
}

SideScores KingAttackSides(const Position *p, int wphase, int bphase) {
    return {Scale16(SideKingAttack<White>(p), ScaleUp[bphase]),
            Scale16(SideKingAttack<Black>(p), ScaleUp[wphase])};
}
