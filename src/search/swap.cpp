#include "search/swap.h"

#include <algorithm>

#include "board/init.h"
#include "board/inline.h"
#include "board/position.h"

namespace {

// One exchange cannot involve more captures than there are pieces on a legal board.
constexpr int SwapListSize = 32;

int TypeOn(const Position *p, int sq) {
    return p->piece[sq] < 0 ? -p->piece[sq] : p->piece[sq];
}

// The piece on from has taken part: drop it and uncover the slider it was screening, if any.
void SwapReRay(const Position *p, const BitBoard *atk_from, int side, BitBoard *atks, int from,
               int to, BitBoard *exclude) {
    atks[side] &= ~SetMask(from);
    *exclude &= ~SetMask(from);

    const int pc = TypeOn(p, from);
    const BitBoard behind = atk_from[from] & Ray[to][from];

    if (pc == Pawn || pc == Bishop || pc == Queen) {
        BitBoard tmp = behind & *exclude;
        if (tmp) {
            const int i = Lsb(tmp);
            const int t = TypeOn(p, i);
            if (t == Bishop || t == Queen) atks[p->piece[i] < 0 ? Black : White] |= SetMask(i);
        }
    }
    if (pc == Rook || pc == Queen) {
        BitBoard tmp = behind & *exclude;
        if (tmp) {
            const int i = Lsb(tmp);
            const int t = TypeOn(p, i);
            if (t == Rook || t == Queen) atks[p->piece[i] < 0 ? Black : White] |= SetMask(i);
        }
    }
}

// The least valuable capturer of side still able to reach the target, lowest square within a class.
int NextCapturer(const Position *p, int side, BitBoard atks) {
    const BitBoard *m = p->mask[side];
    if (BitBoard b = atks & m[Pawn]) return Lsb(b);
    if (BitBoard b = atks & (m[Knight] | m[Bishop])) return Lsb(b);
    if (BitBoard b = atks & m[Rook]) return Lsb(b);
    if (BitBoard b = atks & m[Queen]) return Lsb(b);
    return Lsb(atks);
}

} // namespace

int SwapOff(const Position *p, move_t move) {
    const int fr = MoveFrom(move);
    const int to = MoveTo(move);
    const int side = p->piece[fr] < 0 ? Black : White;

    int swaplist[SwapListSize];
    int swapval;
    if (const int promo = PromoType(move)) {
        swapval = SwapValue[promo];
        swaplist[0] = SwapValue[TypeOn(p, to)] + swapval - SwapValue[Pawn];
    } else {
        swapval = SwapValue[TypeOn(p, fr)];
        swaplist[0] = SwapValue[TypeOn(p, to)];
    }

    const BitBoard *atk_from = AtkFrom(p);
    BitBoard atks[2] = {atk_from[to] & p->mask[White][0], atk_from[to] & p->mask[Black][0]};
    BitBoard exclude = (p->mask[White][0] | p->mask[Black][0]) & ~SetMask(fr);
    SwapReRay(p, atk_from, side, atks, fr, to, &exclude);

    int swapside = OPP(side);
    if (!atks[swapside]) return swaplist[0];

    int swapcnt = 1;
    int swapsign = -1;
    while (atks[swapside] && swapcnt < SwapListSize) {
        const int sq = NextCapturer(p, swapside, atks[swapside]);
        swaplist[swapcnt] = swaplist[swapcnt - 1] + swapsign * swapval;
        swapval = SwapValue[TypeOn(p, sq)];
        swapsign = -swapsign;
        SwapReRay(p, atk_from, swapside, atks, sq, to, &exclude);
        swapside = OPP(swapside);
        swapcnt++;
    }

    // Each side may stop capturing: the opponent keeps the minimum, the mover the maximum.
    int v = swaplist[swapcnt - 1];
    for (int i = swapcnt - 2; i >= 0; i--) {
        swaplist[i] = (i % 2 == 0) ? std::min(swaplist[i], v) : std::max(swaplist[i], v);
        v = swaplist[i];
    }
    return swaplist[0];
}
