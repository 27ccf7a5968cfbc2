#include "eval/passed.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "eval/score.h"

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

PasserSide WhitePassers(const Position *p, int scale, BitBoard passers) {
    PasserSide side;
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn], all = wp | bp;
    const bool lone_king = p->nonPawn[Black] == 0;
    for (BitBoard x = passers; x;) {
        const int sq = poplsb(&x), r = SquareRank(sq), f = SquareFile(sq);
        const bool blocked = (SetMask(sq) << 8) & p->mask[Black][0];
        side.score += ScaledRankValue(blocked ? PassedPawnBlocked : PassedPawn, r, scale);
        if (wp & p->atkFr[sq])
            side.score += r == 5 ? CoveredPassedPawn6th : r == 6 ? CoveredPassedPawn7th : 0;
        if (BitBoard partners = ConnectedMask[sq] & passers) {
            const int rc = SquareRank(lsb(partners));
            side.score += ScaledRankValue(PassedPawnConnected, rc > r ? rc : r, scale);
        }
        const BitBoard behind = p->atkFr[sq] & ForwardRayB[sq];
        if (behind & p->mask[White][Rook]) {
            side.score += RookBehindPasser * scale;
        } else if (behind & p->mask[Black][Rook]) {
            side.score -= RookBehindPasser * scale;
        }
        if (lone_king) {
            const int t = p->turn == White || sq < 8 ? sq : sq - 8;
            if (!(KingSquareW[t] & SetMask(p->kingSq[Black]))) side.runners |= SetMask(sq);
        }
        const bool outside =
            f >= 4 ? !(all & RightOf[f]) && (all & LeftOf[f]) && !(bp & RightOf[f - 2])
                   : !(all & LeftOf[f]) && (all & RightOf[f]) && !(bp & LeftOf[f + 2]);
        if (outside && r > side.outside) side.outside = r;
    }
    return side;
}

PasserSide BlackPassers(const Position *p, int scale, BitBoard passers) {
    PasserSide side;
    const BitBoard wp = p->mask[White][Pawn], bp = p->mask[Black][Pawn], all = wp | bp;
    const bool lone_king = p->nonPawn[White] == 0;
    for (BitBoard x = passers; x;) {
        const int sq = poplsb(&x), r = 7 - SquareRank(sq), f = SquareFile(sq);
        const bool blocked = (SetMask(sq) >> 8) & p->mask[White][0];
        side.score -= ScaledRankValue(blocked ? PassedPawnBlocked : PassedPawn, r, scale);
        if (bp & p->atkFr[sq])
            side.score -= r == 5 ? CoveredPassedPawn6th : r == 6 ? CoveredPassedPawn7th : 0;
        // The partner nearest Black's own side, as White takes the one nearest White's.
        if (BitBoard partners = ConnectedMask[sq] & passers) {
            const int rc = 7 - SquareRank(63 - std::countl_zero(partners));
            side.score -= ScaledRankValue(PassedPawnConnected, rc > r ? rc : r, scale);
        }
        const BitBoard behind = p->atkFr[sq] & ForwardRayW[sq];
        if (behind & p->mask[White][Rook]) {
            side.score += RookBehindPasser * scale;
        } else if (behind & p->mask[Black][Rook]) {
            side.score -= RookBehindPasser * scale;
        }
        if (lone_king) {
            const int t = p->turn == Black || sq >= 56 ? sq : sq + 8;
            if (!(KingSquareB[t] & SetMask(p->kingSq[White]))) side.runners |= SetMask(sq);
        }
        const bool outside =
            f >= 4 ? !(all & RightOf[f]) && (all & LeftOf[f]) && !(wp & RightOf[f - 2])
                   : !(all & LeftOf[f]) && (all & RightOf[f]) && !(wp & LeftOf[f + 2]);
        if (outside && r > side.outside) side.outside = r;
    }
    return side;
}

// Moves a runner needs to promote; a pawn on its start rank counts 5 because of the double step.
inline int WhiteRaceDistance(BitBoard runners) {
    const int d = 7 - SquareRank(63 - std::countl_zero(runners));
    return d < 5 ? d : 5;
}
inline int BlackRaceDistance(BitBoard runners) {
    const int d = SquareRank(lsb(runners));
    return d < 5 ? d : 5;
}

int ScoreRace(const Position *p, BitBoard wrun, BitBoard brun) {
    if (!wrun && !brun) return 0;
    if (!brun) return PawnOutrunsKing;
    if (!wrun) return -PawnOutrunsKing;
    const int wd = WhiteRaceDistance(wrun), bd = BlackRaceDistance(brun);
    if (p->turn == White) {
        if (wd < bd) return PawnOutrunsKing;
        if (bd < wd - 1) return -PawnOutrunsKing;
    } else {
        if (wd > bd) return -PawnOutrunsKing;
        if (wd < bd - 1) return PawnOutrunsKing;
    }
    return 0;
}

} // namespace

int ScorePassedPawns(const Position *p, int wphase, int bphase, const PawnFacts &pf) {
    if (!pf.pf_WhitePassers && !pf.pf_BlackPassers) return 0;
    const PasserSide w = WhitePassers(p, ScaleDown[bphase], pf.pf_WhitePassers);
    const PasserSide b = BlackPassers(p, ScaleDown[wphase], pf.pf_BlackPassers);
    int s = w.score + b.score + ScoreRace(p, w.runners, b.runners);
    if (w.outside > b.outside) {
        s += DistantPassedPawn[bphase];
    } else if (b.outside > w.outside) {
        s -= DistantPassedPawn[wphase];
    }
    return s;
}
