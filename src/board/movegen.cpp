/*
 * Builds pseudo-legal moves from the attack tables, the piece masks and the board array, and
 * filters them down to legal ones. Candidates are appended to the current section of a heap.
 * Castling candidates go through MayCastle before the move is made, and then king safety is read
 * between DoMove and UndoMove. The single-move tests judge a move code on the position before the
 * move, and the leaf counters run the same filter recursively. Functions that take a non-const
 * Position change it while they work and restore it before returning, so each DoMove needs its
 * UndoMove.
 */
#include "board/movegen.h"

#include <cstdio>

#include "base/clock.h"
#include "board/domove.h"
#include "board/init.h"

namespace {
// The queen comes first because the SAN reader keeps the first promotion that fits when the text
// names no piece.
constexpr int PromotionOrder[4] = {Queen, Knight, Rook, Bishop};

inline void AppendPromotions(heap_t heap, int from, int to, move_t flags) {
    for (int n : PromotionOrder)
        AppendToHeap(heap, MakePromotion(from, to, n, flags));
}
} // namespace

// Walks the own pieces that attack square. That square must hold an enemy piece: this is not
// tested here, yet every move gets the capture flag.
void GenTo(const Position *p, int square, heap_t heap) {
    BitBoard pawns = p->mask[p->turn][Pawn];
    for (BitBoard set = p->mask[p->turn][0] & AtkFrom(p)[square]; set;) {
        int from = PopForSide(&set, p->turn);
        if (IsPromoSquare(square) && (pawns & SetMask(from)))
            AppendPromotions(heap, from, square, CaptureMove);
        else
            AppendToHeap(heap, MakeMove(from, square, CaptureMove));
    }
}

// Expects a piece of the side to move on square. Pawn pushes are worked out from the board array
// because the attack sets hold only a pawn's diagonal squares.
void GenFrom(const Position *p, int square, heap_t heap) {
    int c = p->turn, type = TypeOf(p->piece[square]);
    if (type == Pawn) {
        int ahead = c == White ? square + 8 : square - 8;
        if (p->piece[ahead]) return;
        if (IsPromoSquare(ahead)) {
            AppendPromotions(heap, square, ahead, 0);
            return;
        }
        AppendToHeap(heap, MakeMove(square, ahead, 0));
        // For White, square <= 15 is enough, as no pawn stands on the first rank. A pawn on e2
        // (12) has already found 20 empty here, so only 28 remains to be tested.
        bool home = c == White ? square <= 15 : square >= 48;
        int twoAhead = c == White ? square + 16 : square - 16;
        if (home && !p->piece[twoAhead])
            AppendToHeap(heap, MakeMove(square, twoAhead, DoubleStepMove));
        return;
    }
    for (BitBoard set = AtkTo(p)[square] & ~Occupied(p); set;)
        AppendToHeap(heap, MakeMove(square, PopForSide(&set, p->turn), 0));
    // Only the castling rights are looked at here. Whoever plays these candidates must pass them
    // through MayCastle first.
    if (type == King) {
        if (p->castle & CastleMask[c][0]) AppendToHeap(heap, p->castling[c][0].move);
        if (p->castle & CastleMask[c][1]) AppendToHeap(heap, p->castling[c][1].move);
    }
}

// Zero can mean "no en passant" because square 0 is a corner that no pawn can ever pass over.
void GenEnpas(const Position *p, heap_t heap) {
    int ep = p->en_passant;
    if (!ep) return;
    for (BitBoard set = p->mask[p->turn][Pawn] & AtkFrom(p)[ep]; set;)
        AppendToHeap(heap, MakeMove(PopForSide(&set, p->turn), ep, EnPassantMove));
}

// The order is captures, quiet moves, en passant; GenMovesOnto in the notation code reproduces it.
void PLegalMoves(const Position *p, heap_t heap) {
    for (BitBoard set = p->mask[p->turn ^ 1][0]; set;)
        GenTo(p, PopForSide(&set, p->turn), heap);
    for (BitBoard set = p->mask[p->turn][0]; set;)
        GenFrom(p, PopForSide(&set, p->turn), heap);
    GenEnpas(p, heap);
}

namespace {
// Plays every candidate of tmp's current section and keeps the legal ones in heap.
void KeepLegal(Position *p, heap_t heap, heap_t tmp) {
    for (unsigned int i = tmp->current_section->start; i < tmp->current_section->end; i++) {
        move_t move = tmp->data[i];
        // This must come before DoMove, since MayCastle reads the rights, the occupancy and the
        // side to move of the position before the castle.
        if ((move & CastleMoves) && !MayCastle(p, move)) continue;
        DoMove(p, move);
        if (KingSafeAfterMove(p)) AppendToHeap(heap, move);
        UndoMove(p, move);
    }
    PopSection(tmp);
}
} // namespace

// Works square by square in the order of PLegalMoves, with a fresh section of candidates each
// time. The two heaps must differ: with a single one, the kept moves would join the very section
// being scanned.
void LegalMovesInternal(Position *p, heap_t heap, heap_t tmp_heap) {
    for (BitBoard set = p->mask[p->turn ^ 1][0]; set;) {
        PushSection(tmp_heap);
        GenTo(p, PopForSide(&set, p->turn), tmp_heap);
        KeepLegal(p, heap, tmp_heap);
    }
    for (BitBoard set = p->mask[p->turn][0]; set;) {
        PushSection(tmp_heap);
        GenFrom(p, PopForSide(&set, p->turn), tmp_heap);
        KeepLegal(p, heap, tmp_heap);
    }
    PushSection(tmp_heap);
    GenEnpas(p, tmp_heap);
    KeepLegal(p, heap, tmp_heap);
}

int LegalMoves(Position *p, heap_t heap) {
    heap_t tmp = AllocateHeap();
    heap_t target = heap ? heap : AllocateHeap();
    LegalMovesInternal(p, target, tmp);
    // This is the size of the whole section, so moves that were in it before the call are counted
    // too.
    int count = int(SectionSize(target));
    if (!heap) FreeHeap(target);
    FreeHeap(tmp);
    return count;
}

// Tests king safety only. The move must already be pseudo-legal, and a castle must have passed
// MayCastle, as Playable arranges.
bool TryMove(Position *p, move_t move) {
    DoMove(p, move);
    bool legal = KingSafeAfterMove(p);
    UndoMove(p, move);
    return legal;
}

bool MayCastle(const Position *p, move_t move) {
    const int c = p->turn, side = (move & ShortCastleMove) ? 0 : 1;
    const CastleRule &rule = p->castling[c][side];
    // The code must equal the stored castling move exactly, so a castle with another target or
    // rook is refused.
    if (!(p->castle & CastleMask[c][side]) || move != rule.move || InCheck(p, c)) return false;
    if (Occupied(p) & rule.empty) return false;
    // The king's safety on its new square is the caller's test after the move, as for any move:
    // that also covers an attack along the rank that the rook screened before.
    const BitBoard enemy = p->mask[c ^ 1][0];
    for (BitBoard set = rule.path; set;)
        if (AtkFrom(p)[Poplsb(&set)] & enemy) return false;
    return true;
}

// Cheap refusals come first: empty codes, stray bits, a wrong mover, impossible promotions,
// contradictory flags. Only then is the geometry checked for the kind of move the flags claim, so
// the board reads below can rely on an own piece on from.
bool LegalMove(const Position *p, move_t move) {
    if (move <= 0 || move == NullMove || (move & ~(0x1fefff | CastleRookBits))) return false;
    if ((move & CastleMoves) && MoveFrom(move) == p->king_sq[p->turn]) return MayCastle(p, move);
    if (move & CastleRookBits) return false;
    int c = p->turn, from = MoveFrom(move), to = MoveTo(move), cell = p->piece[from];
    if (cell == 0 || (cell > 0) != (c == White)) return false;
    int type = TypeOf(cell), promo = PromoType(move);
    if (promo && (type != Pawn || promo < Knight || promo > Queen || !IsPromoSquare(to)))
        return false;
    if (type == Pawn && IsPromoSquare(to) && !promo) return false;
    // At most one of these kinds may be set. Promotion is not among them because it can go
    // together with a capture.
    int kinds = ((move & CaptureMove) != 0) + ((move & EnPassantMove) != 0) +
                ((move & CastleMoves) != 0) + ((move & DoubleStepMove) != 0);
    if (kinds > 1) return false;
    int target = p->piece[to];
    if (move & CaptureMove)
        return target != 0 && (target > 0) != (c == White) && (AtkTo(p)[from] & SetMask(to));
    if (move & EnPassantMove)
        return p->en_passant != 0 && type == Pawn && to == p->en_passant &&
               (AtkTo(p)[from] & SetMask(to));
    if (move & CastleMoves) return false;
    if (target != 0) return false;
    if (type == Pawn) {
        int step = c == White ? 8 : -8;
        // The target was found empty above, so only the square passed over is left to test: for
        // e2-e4, to is 28 = 12 + 2 * 8 and square 20 must be empty.
        if (move & DoubleStepMove) {
            bool home = c == White ? SquareRank(from) == 1 : SquareRank(from) == 6;
            return home && to == from + 2 * step && p->piece[from + step] == 0;
        }
        return to == from + step;
    }
    return !(move & DoubleStepMove) && (AtkTo(p)[from] & SetMask(to));
}

// Decides from the position before the move, without making it: first a check by the arriving
// piece, then one uncovered by its departure.
bool IsCheckingMove(const Position *p, move_t move) {
    int c = p->turn, from = MoveFrom(move), to = MoveTo(move);
    BitBoard kings = p->mask[c ^ 1][King];
    if (!kings) return false;
    int k = Lsb(kings);
    int type = TypeOf(p->piece[from]);
    int arriving = PromoType(move) ? PromoType(move) : type;
    // The mover's own square is empty once it has left, so it never blocks its own check.
    BitBoard occupied = Occupied(p) & ~SetMask(from);
    BitBoard target = SetMask(to);
    switch (arriving) {
    case Pawn:
        if (PawnEPM[c][to] & kings) return true;
        break;
    case Knight:
        if (KnightEPM[k] & target) return true;
        break;
    case Bishop:
    case Rook:
    case Queen: {
        BitBoard lines = arriving == Bishop ? BishopEPM[k]
                         : arriving == Rook ? RookEPM[k]
                                            : QueenEPM[k];
        // With from removed, a pawn going e7-e8 and becoming a queen checks a king on e5 through
        // the square it has just left.
        if ((lines & target) && !(InterPath[k][to] & occupied)) return true;
        break;
    }
    case King:
        // Castling checks through the rook on its new square, or uncovers a check by leaving
        // (king and rook may swap or stay): decided on the board after it.
        if (move & CastleMoves) {
            const int rf = CastleRookSquare(move), rt = CastleRookTarget(move);
            // Both old squares are cleared before the new ones are set. With king f1 and rook g1
            // trading places, the other order would erase them both.
            const BitBoard after =
                (Occupied(p) & ~SetMask(from) & ~SetMask(rf)) | target | SetMask(rt);
            const BitBoard straight =
                ((p->mask[c][Rook] & ~SetMask(rf)) | SetMask(rt) | p->mask[c][Queen]);
            const BitBoard diagonal = p->mask[c][Bishop] | p->mask[c][Queen];
            return (RookAttacks(k, after) & straight) || (BishopAttacks(k, after) & diagonal);
        }
        break;
    default:
        break;
    }
    // Discovered check: the mover was the only piece between an own slider and the king.
    BitBoard diagonal = p->mask[c][Bishop] | p->mask[c][Queen];
    BitBoard straight = p->mask[c][Rook] | p->mask[c][Queen];
    BitBoard all = Occupied(p);
    // En passant also empties the captured pawn's square and fills the empty target square.
    BitBoard vacated = SetMask(from) | ((move & EnPassantMove) ? SetMask(to ^ 8) : 0);
    for (BitBoard set = (diagonal & BishopEPM[k]) | (straight & RookEPM[k]); set;) {
        int s = PopForSide(&set, p->turn);
        BitBoard between = InterPath[k][s] & all;
        if (!(move & EnPassantMove)) {
            if (between == SetMask(from)) return true;
        } else if (between && !(between & ~vacated) && !(InterPath[k][s] & target)) {
            return true;
        }
    }
    return false;
}

// Appends pseudo-legal moves; the safety of the own king is left to the caller.
void GenChecks(const Position *p, heap_t heap) {
    int c = p->turn;
    BitBoard kings = p->mask[c ^ 1][King];
    if (!kings) return;
    int k = Lsb(kings);
    BitBoard own = p->mask[c][0], enemy = p->mask[c ^ 1][0], occupied = own | enemy;
    BitBoard diagonal = p->mask[c][Bishop] | p->mask[c][Queen];
    BitBoard straight = p->mask[c][Rook] | p->mask[c][Queen];
    BitBoard candidates = own;

    // 1. Pieces screening an own slider from the king: any quiet move may uncover the check.
    BitBoard screens[2] = {diagonal & BishopEPM[k], straight & RookEPM[k]};
    for (BitBoard sliders : screens) {
        while (sliders) {
            int s = PopForSide(&sliders, p->turn);
            BitBoard between = InterPath[k][s];
            if ((between & enemy) || Popcount(between & own) != 1) continue;
            int screen = Lsb(between & own);
            if (!(candidates & SetMask(screen))) continue;
            candidates &= ~SetMask(screen);
            unsigned int first = heap->current_section->end;
            GenFrom(p, screen, heap);
            // Castling candidates are not decided by the rights alone; keep only the possible ones.
            unsigned int kept = first;
            for (unsigned int i = first; i < heap->current_section->end; i++) {
                move_t m = heap->data[i];
                if (!(m & CastleMoves) || MayCastle(p, m)) heap->data[kept++] = m;
            }
            heap->current_section->end = kept;
        }
    }
    // 2. Sliders moving onto an open line to the king.
    BitBoard lines[2] = {BishopEPM[k], RookEPM[k]};
    // A queen is in both sets, but no square lies on both a diagonal and a straight line of the
    // king, so no move is added twice.
    BitBoard movers[2] = {diagonal & candidates, straight & candidates};
    for (int kind = 0; kind < 2; kind++) {
        for (BitBoard set = movers[kind]; set;) {
            int s = PopForSide(&set, p->turn);
            for (BitBoard to = AtkTo(p)[s] & ~occupied & lines[kind]; to;) {
                int sq = PopForSide(&to, p->turn);
                if (!(InterPath[k][sq] & occupied)) AppendToHeap(heap, MakeMove(s, sq, 0));
            }
        }
    }
    // 3. Knights.
    for (BitBoard set = p->mask[c][Knight] & candidates; set;) {
        int s = PopForSide(&set, p->turn);
        for (BitBoard to = AtkTo(p)[s] & ~occupied & KnightEPM[k]; to;)
            AppendToHeap(heap, MakeMove(s, PopForSide(&to, p->turn), 0));
    }
    // 4. Pawn pushes onto a square attacking the king.
    BitBoard pawnSquares = (c == White ? BPawnEPM[k] : WPawnEPM[k]) & ~occupied;
    while (pawnSquares) {
        int v = PopForSide(&pawnSquares, p->turn);
        int behind = c == White ? v - 8 : v + 8;
        // A black king on e2 gives v = d1 (3) and behind = -5, which must not index the board.
        if (behind < 0 || behind > 63) continue;
        // This pawn stands a knight's move from the king, so it is never one of the screening
        // pieces above and its push cannot be listed twice.
        if (p->piece[behind] == (c == White ? Pawn : -Pawn))
            AppendToHeap(heap, MakeMove(behind, v, 0));
    }
}

// All depths share one heap, each with its own section. The loop reads section and data afresh on
// each pass, which works because deeper calls pop what they push. At depth 1 legal moves are
// counted directly, saving a call per leaf.
long long SearchFully(Position *p, long long count, int depth, heap_t heap) {
    if (depth <= 0) return count + 1;
    PushSection(heap);
    PLegalMoves(p, heap);
    for (unsigned int i = heap->current_section->start; i < heap->current_section->end; i++) {
        move_t move = heap->data[i];
        if ((move & CastleMoves) && !MayCastle(p, move)) continue;
        DoMove(p, move);
        if (KingSafeAfterMove(p))
            count = depth == 1 ? count + 1 : SearchFully(p, count, depth - 1, heap);
        UndoMove(p, move);
    }
    PopSection(heap);
    return count;
}

namespace {

constexpr long long PerftStopInterval = 1 << 22; // leaves between two questions to `stop`

struct PerftRun {
    bool (*stop)();
    long long next_check;
    bool stopped;
};

// SearchFully, asking run->stop now and then at an inner node.
long long CountLeaves(Position *p, long long count, int depth, heap_t heap, PerftRun *run) {
    if (depth <= 1) return SearchFully(p, count, depth, heap);
    if (count >= run->next_check) {
        // Counted from the present total, not the old limit: a check at 4,194,310 leaves sets the
        // next one to 8,388,614.
        run->next_check = count + PerftStopInterval;
        if (run->stop()) run->stopped = true;
    }
    // The partial count only travels up to Perft, which replaces it with -1. Each level still
    // undoes its move and pops its section on the way out.
    if (run->stopped) return count;
    PushSection(heap);
    PLegalMoves(p, heap);
    for (unsigned int i = heap->current_section->start;
         i < heap->current_section->end && !run->stopped; i++) {
        move_t move = heap->data[i];
        if ((move & CastleMoves) && !MayCastle(p, move)) continue;
        DoMove(p, move);
        if (KingSafeAfterMove(p)) count = CountLeaves(p, count, depth - 1, heap, run);
        UndoMove(p, move);
    }
    PopSection(heap);
    return count;
}

} // namespace

long long Perft(Position *p, int depth, bool (*stop)()) {
    heap_t heap = AllocateHeap();
    // The first question to stop therefore comes only after 4,194,304 leaves; smaller trees are
    // counted without asking.
    PerftRun run{stop, PerftStopInterval, false};
    long long count = stop ? CountLeaves(p, 0, depth, heap, &run) : SearchFully(p, 0, depth, heap);
    FreeHeap(heap);
    return run.stopped ? -1 : count;
}

double TimeMakeUnmake(Position *p, move_t move, int pairs) {
    unsigned int start = GetTime();
    for (int i = 0; i < pairs; i++) {
        DoMove(p, move);
        UndoMove(p, move);
    }
    // GetTime ticks are hundredths of a second, so 250 ticks give 2.5. Too few pairs may measure
    // as 0.
    return (GetTime() - start) / 100.0;
}
