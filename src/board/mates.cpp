/*
 * Judges from the current attack sets, without playing a move, whether side has a queen, rook or
 * bishop move that looks like mate. MateThreat tries the reachable squares on a line with the
 * enemy king, and CheckLooksMating weighs flights, captures and interpositions. The first hit ends
 * the search; the answer is an estimate, not a proof.
 */
#include "board/mates.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"

namespace {

// The kind of slider needs no test: one that attacks fr from the line behind it moves along that
// line.
bool IsSliderOf(const Position *p, BitBoard squares, int color) {
    const BitBoard *m = p->mask[color];
    return squares & (m[Queen] | m[Rook] | m[Bishop]);
}

// Would a piece of side arriving on `to` from fr, with empty-board lines `lines`, look like mate?
bool CheckLooksMating(const Position *p, int side, int fr, int to, const BitBoard *lines) {
    const int opp = OPP(side);
    const int k = p->king_sq[opp];
    const BitBoard occupied = p->mask[White][0] | p->mask[Black][0];
    const BitBoard mine = p->mask[side][0];
    const BitBoard theirs = p->mask[opp][0];

    if (InterPath[k][to] & occupied) return false;

    // The checker's own square is not a flight: capturing the checker is judged below.
    BitBoard flights = AtkTo(p)[k] & ~theirs & ~lines[to] & ~SetMask(to);
    // The moving piece leaves fr, so its present guard of a flight square does not count.
    const BitBoard helpers = mine & ~SetMask(fr);
    while (flights) {
        const int f = Poplsb(&flights);
        if (!(AtkFrom(p)[f] & helpers)) return false;
    }

    if (AtkTo(p)[k] & SetMask(to)) {
        const BitBoard defenders = AtkFrom(p)[to] & ~SetMask(fr) & ~SetMask(k);
        if (defenders & theirs) return false;
        // A slider behind fr on the same line reaches the target once the piece has left: when a
        // queen goes from d2 to d7, a rook on d1 supports it.
        const BitBoard behind = Ray[to][fr] & AtkFrom(p)[fr];
        if (IsSliderOf(p, behind, opp)) return false;
        if (defenders & mine) return true;
        return IsSliderOf(p, behind, side);
    }

    // From a distance the king cannot capture the checker, so it needs no support.
    if (AtkFrom(p)[to] & theirs) return false;
    BitBoard between = InterPath[to][k];
    while (between) {
        const int i = Poplsb(&between);
        // The king itself attacks the square beside it, so a count of one is allowed.
        if (Popcount(AtkFrom(p)[i] & theirs) > 1) return false;
    }
    return true;
}

} // namespace

bool MateThreat(const Position *p, int side) {
    struct Kind {
        int type;
        const BitBoard *lines;
    };
    const Kind kinds[3] = {{Queen, QueenEPM}, {Rook, RookEPM}, {Bishop, BishopEPM}};
    const int k = p->king_sq[OPP(side)];

    for (const Kind &kind : kinds) {
        BitBoard pieces = p->mask[side][kind.type];
        while (pieces) {
            const int fr = Poplsb(&pieces);
            BitBoard targets = AtkTo(p)[fr] & kind.lines[k] & ~p->mask[side][0];
            while (targets) {
                const int to = Poplsb(&targets);
                if (CheckLooksMating(p, side, fr, to, kind.lines)) return true;
            }
        }
    }
    return false;
}
