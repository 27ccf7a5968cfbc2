#include "board/draw.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "board/position.h"

namespace {

// Half-moves since the last irreversible move or null move, never more than the moves on record.
int ReversibleCount(const Position *p) {
    const int n = p->act_log->irrev_count;
    return n < p->ply ? n : p->ply;
}

// How many of the n positions before the current one have its key, counting no further than
// `enough` (the search only asks whether there is one).
int EqualKeysBack(const Position *p, int n, int enough) {
    int equal = 0;
    for (const GameLog *entry = p->act_log - 1; n > 0; entry--, n--)
        if (entry->hash_key == p->hkey && ++equal == enough) break;
    return equal;
}

// A hundred reversible half-moves draw, unless the last of them mated: the mate stands.
bool FiftyMoves(Position *p) {
    if (p->act_log->irrev_count < 100) return false;
    return !InCheck(p, p->turn) || LegalMoves(p, nullptr) > 0;
}

} // namespace

int Repeated(Position *p, int mode) {
    if (p->ply == 0) return 0;
    if (FiftyMoves(p)) return 3;
    const int n = ReversibleCount(p);
    if (n == 0) return 0;
    return EqualKeysBack(p, n, mode == 0 ? 1 : n);
}

bool InsufficientMaterial(const Position *p) {
    auto both = [p](int type) { return p->mask[White][type] | p->mask[Black][type]; };
    if (both(Pawn) | both(Rook) | both(Queen)) return false;
    const BitBoard knights = both(Knight), bishops = both(Bishop);
    if (Popcount(knights | bishops) <= 1) return true;
    // Bishops on squares of one colour only never give mate, however the other side helps.
    constexpr BitBoard LightSquares = 0x55aa55aa55aa55aaULL;
    return !knights && ((bishops & LightSquares) == 0 || (bishops & ~LightSquares) == 0);
}

const char *GameEnd(Position *p) {
    if (FiftyMoves(p)) return "1/2-1/2 {50 move rule}";

    const int n = ReversibleCount(p);
    if (p->ply != 0 && n != 0 && EqualKeysBack(p, n, 2) >= 2) return "1/2-1/2 {Draw by repetition}";

    if (InsufficientMaterial(p)) return "1/2-1/2 {Insufficient material}";

    if (LegalMoves(p, nullptr) > 0) return nullptr;
    if (!InCheck(p, p->turn)) return "1/2-1/2 {Stalemate}";
    return p->turn == Black ? "1-0 {White mates}" : "0-1 {Black mates}";
}

bool IsPassed(const Position *p, int sq, int side) {
    const BitBoard ahead = side == White ? PassedMaskW[sq] : PassedMaskB[sq];
    return (p->mask[OPP(side)][Pawn] & ahead) == 0;
}
