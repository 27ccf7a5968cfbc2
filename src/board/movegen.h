// Move generation by kind from the attack tables, legality and check tests, perft and make/unmake
// timing.
#pragma once

#include "board/heap.h"
#include "board/position.h"
#include "board/types.h"

// Generators append pseudo-legal moves of the side to move to the current section of heap.
void GenTo(const Position *p, int square, heap_t heap);   // captures onto square (holding an enemy)
void GenFrom(const Position *p, int square, heap_t heap); // quiet moves of the piece on square
void GenEnpas(const Position *p, heap_t heap);
void PLegalMoves(const Position *p, heap_t heap);

// Legal moves appended to heap's current section, tmp_heap holding the candidates.
void LegalMovesInternal(Position *p, heap_t heap, heap_t tmp_heap);
// Number of legal moves (left in heap's current section unless heap is null).
int LegalMoves(Position *p, heap_t heap);

// Neither fills stale tables: a legality test right after DoMove stays as cheap as the move.
inline bool InCheck(const Position *p, int side) {
    return AttackersBy(p, p->king_sq[side], side ^ 1) != 0;
}
// After DoMove: true when the side that just moved left its king safe. With the tables of the
// position before the move at hand, most moves need no lookup: a move other than the king's and
// en passant, from a king not in check, can only expose it along a line of an enemy slider that
// reached the square it left.
inline bool KingSafeAfterMove(const Position *p) {
    const int t = p->turn;
    const int k = p->king_sq[t ^ 1];
    const AtkFrame *before = p->frame - 1;
    if (before->fresh) {
        const move_t move = (p->act_log - 1)->move;
        const BitBoard enemy = p->mask[t][0] | SetMask(MoveTo(move)); // a captured piece too
        if (MoveTo(move) != k && !(move & EnPassantMove) && !(before->fr[k] & enemy) &&
            !(before->fr[MoveFrom(move)] & enemy & p->sliding_pieces))
            return true;
    }
    return AttackersBy(p, k, t) == 0;
}
bool TryMove(Position *p, move_t move);
bool MayCastle(const Position *p, move_t move);
// Plausibility of a move code from outside the generators (hash, killer); no king-safety test.
bool LegalMove(const Position *p, move_t move);
// A move code from outside the generators (an interface, the table, a prediction) that can be
// played here: plausible and leaving the own king safe; 0 never is.
inline bool PossibleMove(Position *p, move_t move) {
    return move && LegalMove(p, move) && TryMove(p, move);
}
bool IsCheckingMove(const Position *p, move_t move);
// A candidate of the pseudo-legal list is a move: castling allowed, own king safe afterwards.
inline bool Playable(Position *p, move_t move) {
    if ((move & CastleMoves) && !MayCastle(p, move)) return false;
    return TryMove(p, move);
}
// Quiet checking moves, for the move display.
void GenChecks(const Position *p, heap_t heap);

// Leaves of the legal move tree of the given depth, added to count.
long long SearchFully(Position *p, long long count, int depth, heap_t heap);

// Leaves of the legal move tree of p of the given depth; -1 when `stop` (if given, asked every
// few million leaves) says that nobody waits for the count any more.
long long Perft(Position *p, int depth, bool (*stop)() = nullptr);
// Seconds that pairs of DoMove/UndoMove of move on p take.
double TimeMakeUnmake(Position *p, move_t move, int pairs);
