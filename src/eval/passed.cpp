#include "eval/passed.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/side.h"
#include "eval/weights.h"

namespace {

// Rank-table value of a passer, scaled by the opponent's material (non-negative products only).
inline int ScaledRankValue(const int *table, int r, int scale) {
    return table[r] * scale / 16;
}

struct PasserSide {
    int score = 0;
    int outside = 0;      // relative rank of the most advanced outside passer, 0 for none
    BitBoard runners = 0; // passers the enemy king cannot catch
};

// Side C's passers, from C's view.
template <int C> PasserSide SidePassers(const Position *p, int scale, const PawnFacts &pf) {
    constexpr int E = OPP(C);
    const BitBoard passers = PassersOf<C>(pf);
    PasserSide side;
    const BitBoard own = p->mask[C][Pawn], enemy = p->mask[E][Pawn], all = own | enemy;
    const BitBoard occupied = p->mask[C][0] | p->mask[E][0];
    const bool lone_king = p->non_pawn[E] == 0;
    const BitBoard *atk_from = AtkFrom(p);
    for (BitBoard x = passers; x;) {
        const int sq = Poplsb(&x), r = RelativeRank<C>(sq), f = SquareFile(sq);
        const bool blocked = PushAhead<C>(SetMask(sq)) & p->mask[E][0];
        side.score += ScaledRankValue(blocked ? PassedPawnBlocked : PassedPawn, r, scale);
        // The kings' distances to the square in front of the passer.
        const int front = StepAhead<C>(sq);
        side.score += Scale16(PassedEnemyKingDistance[r] * KingDist(front, p->king_sq[E]) -
                                  PassedOwnKingDistance[r] * KingDist(front, p->king_sq[C]),
                              scale);
        // The way to the promotion square: empty, and then also out of the enemy's reach.
        const BitBoard path = ForwardRay<C>(sq);
        if (!(path & occupied)) {
            side.score += ScaledRankValue(PassedFreePath, r, scale);
            bool attacked = false;
            for (BitBoard y = path; y && !attacked;)
                attacked = atk_from[Poplsb(&y)] & p->mask[E][0];
            if (!attacked) side.score += ScaledRankValue(PassedSafePath, r, scale);
        }
        if (own & atk_from[sq])
            side.score += r == 5 ? CoveredPassedPawn6th : r == 6 ? CoveredPassedPawn7th : 0;
        // Of the partners on the next file, the one nearest the own side decides.
        if (BitBoard partners = ConnectedMask[sq] & passers) {
            const int rc = RelativeRank<C>(RearMost<C>(partners));
            side.score += ScaledRankValue(PassedPawnConnected, rc > r ? rc : r, scale);
        }
        const BitBoard behind = atk_from[sq] & ForwardRay<E>(sq);
        if (behind & p->mask[C][Rook]) {
            side.score += RookBehindPasser * scale;
        } else if (behind & p->mask[E][Rook]) {
            side.score -= RookBehindPasser * scale;
        }
        if (lone_king) {
            // With the enemy to move its king gains a tempo: test the square one step back.
            const int t = p->turn == C || RelativeRank<C>(sq) == 0 ? sq : StepBack<C>(sq);
            if (!(KingSquare<C>(t) & SetMask(p->king_sq[E]))) side.runners |= SetMask(sq);
        }
        const bool outside =
            f >= 4 ? !(all & RightOf[f]) && (all & LeftOf[f]) && !(enemy & RightOf[f - 2])
                   : !(all & LeftOf[f]) && (all & RightOf[f]) && !(enemy & LeftOf[f + 2]);
        if (outside && r > side.outside) side.outside = r;
    }
    return side;
}

// Moves side C's most advanced runner needs to promote; a pawn on its start rank counts 5
// because of the double step.
template <int C> int RaceDistance(BitBoard runners) {
    const int d = 7 - RelativeRank<C>(FrontMost<C>(runners));
    return d < 5 ? d : 5;
}

// The side to move wins a race when it is nearer; the other side only when it is at least two
// moves nearer.
int ScoreRace(const Position *p, BitBoard wrun, BitBoard brun) {
    if (!wrun && !brun) return 0;
    if (!brun) return PawnOutrunsKing;
    if (!wrun) return -PawnOutrunsKing;
    const int distance[2] = {RaceDistance<White>(wrun), RaceDistance<Black>(brun)};
    const int sign[2] = {PawnOutrunsKing, -PawnOutrunsKing};
    const int mover = p->turn, other = OPP(mover);
    if (distance[mover] < distance[other]) return sign[mover];
    if (distance[other] < distance[mover] - 1) return sign[other];
    return 0;
}

} // namespace

SideScores PassedPawnSides(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    if (!pf.white_passers && !pf.black_passers) return {};
    // A side's passers count more as the opponent's material shrinks.
    const PasserSide w = SidePassers<White>(p, ScaleDown[bphase], pf);
    const PasserSide b = SidePassers<Black>(p, ScaleDown[wphase], pf);
    SideScores s{w.score, b.score};
    const int race = ScoreRace(p, w.runners, b.runners);
    (race > 0 ? s.white : s.black) += race > 0 ? race : -race;
    if (w.outside > b.outside) {
        s.white += DistantPassedPawn[bphase];
    } else if (b.outside > w.outside) {
        s.black += DistantPassedPawn[wphase];
    }
    return s;
}
