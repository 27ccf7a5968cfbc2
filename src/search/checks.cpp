/*
 * Answers two questions about a move without making it: whether it checks the enemy king, and
 * whether it leaves the mover's own king attacked. The per-node half collects blocker, pin and
 * checker sets from the position. The per-move half tests the from and to squares against those
 * sets, so they must come from the same position, before any move is made on it.
 */
#include "search/checks.h"

#include "board/init.h"
#include "board/inline.h"
#include "board/movedata.h"
#include "board/movegen.h"
#include "board/position.h"

BitBoard DiscoveringSquares(const Position *p) {
    const int c = p->turn;
    const BitBoard kings = p->mask[c ^ 1][King];
    if (!kings) return 0;
    const int k = Lsb(kings);
    const BitBoard diagonal = p->mask[c][Bishop] | p->mask[c][Queen];
    const BitBoard straight = p->mask[c][Rook] | p->mask[c][Queen];
    const BitBoard all = p->mask[White][0] | p->mask[Black][0];
    BitBoard discovering = 0;
    for (BitBoard set = (diagonal & BishopEPM[k]) | (straight & RookEPM[k]); set;) {
        const BitBoard between = InterPath[k][Poplsb(&set)] & all;
        // Clearing the lowest bit leaves zero only for a single blocker. With a rook on e1 and the
        // king on e8, a lone piece on e4 qualifies; another on e6 would still block after it left.
        if (between && !(between & (between - 1))) discovering |= between;
    }
    return discovering;
}

bool GivesCheck(const Position *p, move_t move, BitBoard discovering) {
    // Castling and en passant move or remove a second piece: the general test.
    if (move & (CastleMoves | EnPassantMove)) return IsCheckingMove(p, move);
    const int c = p->turn, from = MoveFrom(move), to = MoveTo(move);
    const BitBoard kings = p->mask[c ^ 1][King];
    if (!kings) return false;
    if (discovering & SetMask(from)) return true;
    const int k = Lsb(kings);
    const int type = p->piece[from] < 0 ? -p->piece[from] : p->piece[from];
    // A promoting pawn checks as its new piece.
    const int arriving = PromoType(move) ? PromoType(move) : type;
    // The mover's own square is empty once it has left, so it never blocks its own check.
    const BitBoard occupied = (p->mask[White][0] | p->mask[Black][0]) & ~SetMask(from);
    const BitBoard target = SetMask(to);
    switch (arriving) {
    case Pawn:
        // Pawn attacks depend on colour, so this looks from the target square; the other cases
        // look from the king.
        return (PawnEPM[c][to] & kings) != 0;
    case Knight:
        return (KnightEPM[k] & target) != 0;
    case Bishop:
        return (BishopEPM[k] & target) && !(InterPath[k][to] & occupied);
    case Rook:
        return (RookEPM[k] & target) && !(InterPath[k][to] & occupied);
    case Queen:
        return (QueenEPM[k] & target) && !(InterPath[k][to] & occupied);
    default:
        return false;
    }
}

BitBoard PinnedPieces(const Position *p, int kp) {
    int s = p->turn;
    int o = OPP(s);
    BitBoard own = p->mask[s][0];
    BitBoard enemy = p->mask[o][0];
    BitBoard pinners = (BishopEPM[kp] & (p->mask[o][Bishop] | p->mask[o][Queen])) |
                       (RookEPM[kp] & (p->mask[o][Rook] | p->mask[o][Queen]));
    BitBoard pinned = 0;
    while (pinners) {
        int sq = Poplsb(&pinners);
        BitBoard between = InterPath[sq][kp];
        // One enemy piece in between already shields the king, and with two own pieces either may
        // leave.
        if (!(between & enemy) && Popcount(between & own) == 1) pinned |= between & own;
    }
    return pinned;
}

KingSafety KingSafetyOf(const Position *p) {
    const int c = p->turn;
    // Without a king there is no square to index the tables with; the false flag makes
    // SurelyIllegal reject nothing.
    if (!p->mask[c][King]) return {0, 0, false};
    const int k = p->king_sq[c];
    return {PinnedPieces(p, k), AtkFrom(p)[k] & p->mask[OPP(c)][0], true};
}

bool SurelyIllegal(const Position *p, move_t move, const KingSafety &ks) {
    // En passant takes a pawn that is not on the target square, which the tests below would
    // misjudge.
    if (!ks.king || (move & (CastleMoves | EnPassantMove))) return false;
    const int c = p->turn, from = MoveFrom(move), to = MoveTo(move), k = p->king_sq[c];
    const BitBoard target = SetMask(to);
    // The square stays attacked: the king arriving there blocks no line to it.
    if (from == k) return (AtkFrom(p)[to] & p->mask[OPP(c)][0]) != 0;
    // Off the line the pin opens it: nothing else stands between the pinner and the king.
    if ((ks.pinned & SetMask(from)) && !((InterPath[k][from] | Ray[k][from]) & target)) return true;
    if (!ks.checkers) return false;
    // One move cannot take or block two checkers, and king moves have already returned.
    if (ks.checkers & (ks.checkers - 1)) return true;
    const int checker = Lsb(ks.checkers);
    // King e1, checking rook e8: only targets e2 to e8 pass.
    return to != checker && !(InterPath[k][checker] & target);
}
