/*
 * Hands a search node its moves one at a time, generating and scoring each stage only when the
 * moves before it are used up, so a node that cuts early skips the rest. Moves wait in the current
 * section of sd->heap and their ordering scores stand in sd->data_heap under the same indices, so
 * the two must change together. The phase in sd->current lets a call resume where the last one
 * stopped. NextMove and NextEvasion share one phase machine, NextMoveQ draws from a single batch
 * of non-losing captures and queen promotions, and PutKiller records the killers that the phase
 * machine tries after the gaining captures.
 */
#include "search/next.h"

#include <cstdio>
#include <cstdlib>

#include "base/print.h"
#include "board/heap.h"
#include "board/init.h"
#include "board/inline.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/score.h"
#include "search/swap.h"

namespace {

// The ordering scores of the current section must be addressable up to its end.
inline void GrowDataHeap(SearchData *sd) {
    unsigned int end = sd->heap->current_section->end;
    if (sd->data_heap_size >= end) return;
    // The 256 spare entries keep a run of appends from reallocating each time: an end of 300 gives
    // room for 556 scores.
    unsigned int size = end + 256;
    int *grown = static_cast<int *>(realloc(sd->data_heap, size * sizeof(int)));
    if (!grown) {
        perror("Cannot grow data_heap");
        exit(1);
    }
    sd->data_heap = grown;
    sd->data_heap_size = size;
}

// The move goes in first, because only then is end - 1 its index and the growth check covers its
// slot.
inline void AppendScored(SearchData *sd, move_t move, int score) {
    AppendToHeap(sd->heap, move);
    GrowDataHeap(sd);
    sd->data_heap[sd->heap->current_section->end - 1] = score;
}

// Scores every move of the current section from index `from` on with the exchange evaluation.
inline void ScoreWithSwapOff(SearchData *sd, unsigned int from) {
    GrowDataHeap(sd);
    const Position *p = sd->position;
    heap_section_t s = sd->heap->current_section;
    for (unsigned int i = from; i < s->end; i++)
        sd->data_heap[i] = SwapOff(p, sd->heap->data[i]);
}

inline void ScoreZero(SearchData *sd, unsigned int from) {
    GrowDataHeap(sd);
    heap_section_t s = sd->heap->current_section;
    for (unsigned int i = from; i < s->end; i++)
        sd->data_heap[i] = 0;
}

// The ordering scores of the quiet moves of the current section from index `from` on: their
// history as it stands now.
inline void ScoreWithHistory(SearchData *sd, unsigned int from) {
    GrowDataHeap(sd);
    // The low twelve bits of a move select its history entry, in the table of the side to move.
    const int *history = sd->history_tab[sd->position->turn];
    const move_t *data = sd->heap->data;
    heap_section_t s = sd->heap->current_section;
    for (unsigned int i = from; i < s->end; i++)
        sd->data_heap[i] = history[data[i] & 0xfff];
    // Remembers which state of the history these scores reflect; the HistoryMoves phase scores
    // again once sd->history_version differs.
    sd->current->history_version = sd->history_version;
}

// Index of the first entry with the highest ordering score; the section must not be empty. The
// maximum first (a branch-free pass over the scores), then its first place.
inline unsigned int SelectBestScored(const SearchData *sd) {
    heap_section_t s = sd->heap->current_section;
    const int *score = sd->data_heap;
    int best = score[s->start];
    for (unsigned int i = s->start + 1; i < s->end; i++)
        best = score[i] > best ? score[i] : best;
    // Needs no bound, since best was read from this section and must turn up.
    unsigned int i = s->start;
    while (score[i] != best)
        i++;
    return i;
}

// Takes the entry out by moving the section's last entry (and its score) into its slot.
inline move_t RemoveAt(SearchData *sd, unsigned int i) {
    heap_section_t s = sd->heap->current_section;
    move_t move = sd->heap->data[i];
    // With entries 10 to 13 and i = 11, end drops from 14 to 13 and entry 13 lands in slot 11.
    // Taking the last entry copies it onto itself. The order of the section is not kept, so
    // nothing may hold an index across a removal.
    s->end--;
    sd->heap->data[i] = sd->heap->data[s->end];
    // The old last slot has a score to move only if the score array reaches that far.
    if (sd->data_heap_size > s->end) sd->data_heap[i] = sd->data_heap[s->end];
    return move;
}

inline bool SectionEmpty(const SearchData *sd) {
    heap_section_t s = sd->heap->current_section;
    return s->start >= s->end;
}

move_t LastMove(const Position *p) {
    return p->ply > 0 ? p->game_log[p->ply - 1].move : 0;
}

void GenerateCapturesNormal(SearchData *sd) {
    Position *p = sd->position;
    int side = p->turn;
    unsigned int first = sd->heap->current_section->end;
    BitBoard targets = p->mask[OPP(side)][0];
    while (targets)
        GenTo(p, PopForSide(&targets, p->turn), sd->heap);
    // Pawns about to promote are generated here in full, quiet promotions included, which is why
    // GenerateRestNormal leaves them out.
    BitBoard promoting = p->mask[side][Pawn] & SeventhRank[side];
    while (promoting)
        GenFrom(p, PopForSide(&promoting, p->turn), sd->heap);
    ScoreWithSwapOff(sd, first);
    // Marks where the en passant captures begin, so that they alone get the zero score. Zero is
    // not negative, so they come out among the gaining captures, after those that win material.
    unsigned int enpas = sd->heap->current_section->end;
    GenEnpas(p, sd->heap);
    ScoreZero(sd, enpas);
}

void GenerateCapturesEvasion(SearchData *sd) {
    Position *p = sd->position;
    int side = p->turn;
    int ksq = p->king_sq[side];
    unsigned int first = sd->heap->current_section->end;
    // The enemy pieces that attack the king and those the king itself attacks: taking a checker or
    // stepping onto a neighbouring piece can answer a check, while other captures cannot.
    BitBoard targets = (AtkFrom(p)[ksq] | AtkTo(p)[ksq]) & p->mask[OPP(side)][0];
    while (targets)
        GenTo(p, PopForSide(&targets, p->turn), sd->heap);
    ScoreWithSwapOff(sd, first);
    unsigned int enpas = sd->heap->current_section->end;
    GenEnpas(p, sd->heap);
    ScoreZero(sd, enpas);
}

inline BitBoard PawnPush(BitBoard pawns, int side) {
    return side == White ? ShiftUp(pawns) : ShiftDown(pawns);
}

// Takes the target squares of the single steps, already known to be empty, and works back to the
// origin. A White pawn on square 12 appears as target 20, giving 20 - 8 = 12; its double step to
// 28 gives 28 - 16 = 12.
void AppendPushes(SearchData *sd, BitBoard single, bool promotions) {
    const Position *p = sd->position;
    int side = p->turn;
    int back = side == White ? -8 : 8;
    BitBoard empty = ~(p->mask[White][0] | p->mask[Black][0]);
    BitBoard pushes = single;
    while (pushes) {
        int to = PopForSide(&pushes, p->turn);
        int from = to + back;
        if (promotions && IsPromoSquare(to)) {
            AppendToHeap(sd->heap, MakePromotion(from, to, Queen, 0));
            AppendToHeap(sd->heap, MakePromotion(from, to, Knight, 0));
            AppendToHeap(sd->heap, MakePromotion(from, to, Rook, 0));
            AppendToHeap(sd->heap, MakePromotion(from, to, Bishop, 0));
        } else {
            AppendToHeap(sd->heap, MakeMove(from, to, 0));
        }
    }
    // A double step is a single step that reached the third rank and can go one further, so a
    // blocked first square rules it out too.
    BitBoard doubles = PawnPush(single & ThirdRank[side], side) & empty;
    while (doubles) {
        int to = PopForSide(&doubles, p->turn);
        AppendToHeap(sd->heap, MakeMove(to + 2 * back, to, DoubleStepMove));
    }
}

void GenerateRestNormal(SearchData *sd) {
    const Position *p = sd->position;
    int side = p->turn;
    // Only the castling right is looked at here; whether the castling can be played now is left to
    // the caller.
    if (p->castle & CastleMask[side][0]) AppendToHeap(sd->heap, p->castling[side][0].move);
    if (p->castle & CastleMask[side][1]) AppendToHeap(sd->heap, p->castling[side][1].move);
    BitBoard empty = ~(p->mask[White][0] | p->mask[Black][0]);
    BitBoard pieces = p->mask[side][0] & ~p->mask[side][Pawn];
    const BitBoard *atk_to = AtkTo(p);
    while (pieces) {
        int from = PopForSide(&pieces, p->turn);
        BitBoard to = atk_to[from] & empty;
        while (to)
            AppendToHeap(sd->heap, MakeMove(from, PopForSide(&to, p->turn), 0));
    }
    BitBoard pawns = p->mask[side][Pawn] & ~SeventhRank[side];
    AppendPushes(sd, PawnPush(pawns, side) & empty, false);
}

void GenerateRestEvasion(SearchData *sd) {
    const Position *p = sd->position;
    int side = p->turn;
    int opp = OPP(side);
    int ksq = p->king_sq[side];
    BitBoard empty = ~(p->mask[White][0] | p->mask[Black][0]);
    const AtkFrame *atk = Attacks(p);
    BitBoard flights = atk->to[ksq] & empty;
    while (flights) {
        int to = PopForSide(&flights, p->turn);
        // The attacks are those of the board with the king still on ksq, so a square behind him on
        // a slider's line can pass this test; the caller's check for an attacked king drops such a
        // step.
        if (!(atk->fr[to] & p->mask[opp][0])) AppendToHeap(sd->heap, MakeMove(ksq, to, 0));
    }
    BitBoard sliders = atk->fr[ksq] & p->mask[opp][0] & p->sliding_pieces;
    if (sliders) {
        // The number of the highest set bit: with only bit 5 set, 63 - 58 = 5. Zero would give -1,
        // hence the test above. If two sliders give check it does not matter which is taken, as no
        // single block answers both.
        int checker = 63 - std::countl_zero(sliders);
        BitBoard between = InterPath[checker][ksq] & empty;
        // King steps are done above and pawn moves follow below, so neither belongs among the
        // blocking pieces.
        BitBoard pieces = p->mask[side][0] & ~p->mask[side][Pawn] & ~p->mask[side][King];
        while (between && pieces) {
            int from = PopForSide(&pieces, p->turn);
            BitBoard to = atk->to[from] & between;
            while (to)
                AppendToHeap(sd->heap, MakeMove(from, PopForSide(&to, p->turn), 0));
        }
    }
    // Pushes go in whether or not they block the check. Limiting the single steps to the squares
    // between would lose a double step that blocks where its first step does not.
    AppendPushes(sd, PawnPush(p->mask[side][Pawn], side) & empty, true);
}

// Shared phase machine of NextMove and NextEvasion; only the two generation steps differ.
template <bool evasion> move_t NextPicked(SearchData *sd) {
    Position *p = sd->position;
    SearchStatus *st = sd->current;
    KillerEntry *k = sd->killer;
    // Each call enters at the saved phase and falls through the stages that have nothing to give.
    // A stage that returns a move must first store the phase at which the next call goes on.
    switch (st->phase) {
    case HashMove:
        if (LegalMove(p, st->hash_move)) {
            st->phase = GenerateCaptures;
            return st->hash_move;
        }
        // Cleared so that the later comparisons do not hold back a move on account of a hash move
        // that was not handed out.
        st->hash_move = 0;
        [[fallthrough]];
    case GenerateCaptures:
        if (evasion)
            GenerateCapturesEvasion(sd);
        else
            GenerateCapturesNormal(sd);
        // Stored before any move is picked, since entering the generation again would append the
        // captures twice.
        st->phase = GainingCapture;
        [[fallthrough]];
    case GainingCapture:
        while (!SectionEmpty(sd)) {
            unsigned int i = SelectBestScored(sd);
            // The best score left is negative, so all the rest lose too and stay in the section
            // for LosingCapture. Of scores 300, 0 and -200 the first two go out now.
            if (sd->data_heap[i] < 0) break;
            move_t m = RemoveAt(sd, i);
            if (m != st->hash_move) return m;
        }
        [[fallthrough]];
    case Killer1: {
        move_t m = k->killer1;
        // The status fields name only moves this node has really returned, so the field is reset
        // until the killer passes its tests.
        st->killer1 = 0;
        if (m != st->hash_move && LegalMove(p, m)) {
            st->phase = Killer2;
            st->killer1 = m;
            return m;
        }
    }
        [[fallthrough]];
    case Killer2: {
        // No comparison with killer1 is needed, because PutKiller keeps the two different.
        move_t m = k->killer2;
        st->killer2 = 0;
        if (m != st->hash_move && LegalMove(p, m)) {
            st->phase = CounterMv;
            st->killer2 = m;
            return m;
        }
    }
        [[fallthrough]];
    case CounterMv: {
        st->counter_move = 0;
        move_t last = LastMove(p);
        // After a null move there is no enemy move to answer.
        if (last != NullMove) {
            move_t cm = static_cast<move_t>(sd->counter_tab[p->turn][last & 0xfff]);
            if (cm != 0 && cm != st->hash_move && cm != st->killer1 && cm != st->killer2 &&
                LegalMove(p, cm)) {
                st->phase = Killer3;
                st->counter_move = cm;
                return cm;
            }
        }
    }
        [[fallthrough]];
    case Killer3:
        st->killer3 = 0;
        // Two plies up the same side was to move, so its killers may fit here as well; close to
        // the root there is no such entry to point at.
        if (sd->ply > 1) {
            const KillerEntry *up = k - 2;
            auto seen = [st](move_t m) {
                return m == st->hash_move || m == st->killer1 || m == st->killer2 ||
                       m == st->counter_move;
            };
            move_t m = up->killer1;
            // The second killer gets its chance only if the first is already used or not legal
            // here; the next line then tests whichever was chosen.
            if (seen(m) || !LegalMove(p, m)) m = up->killer2;
            if (!seen(m) && LegalMove(p, m)) {
                st->phase = LosingCapture;
                st->killer3 = m;
                return m;
            }
        }
        [[fallthrough]];
    case LosingCapture:
        while (!SectionEmpty(sd)) {
            move_t m = RemoveAt(sd, SelectBestScored(sd));
            if (m != st->hash_move) {
                // This stage may have been reached by falling through from an earlier phase;
                // without the store the next call would go through the killer stages again.
                st->phase = LosingCapture;
                return m;
            }
        }
        [[fallthrough]];
    case GenerateRest:
        if (evasion)
            GenerateRestEvasion(sd);
        else
            GenerateRestNormal(sd);
        // The captures are used up by now, so the section holds just the new quiet moves and
        // scoring from its start is right.
        ScoreWithHistory(sd, sd->heap->current_section->start);
        st->phase = HistoryMoves;
        [[fallthrough]];
    case HistoryMoves:
        while (!SectionEmpty(sd)) {
            // The moves searched since the last pick may have changed the history.
            if (st->history_version != sd->history_version)
                ScoreWithHistory(sd, sd->heap->current_section->start);
            move_t m = RemoveAt(sd, SelectBestScored(sd));
            // The generator also produces the killers, counter move and hash move when they are
            // quiet, so those already returned are dropped here.
            if (!HandedOutBefore(st, m)) return m;
        }
        // The phase stays as it is and the section is empty, so further calls return 0 again.
        return 0;
    default:
        return 0;
    }
}

void AppendQueenPromotions(SearchData *sd) {
    const Position *p = sd->position;
    int side = p->turn;
    int ahead = side == White ? 8 : -8;
    BitBoard enemies = p->mask[OPP(side)][0];
    BitBoard pawns = p->mask[side][Pawn] & SeventhRank[side];
    while (pawns) {
        int from = PopForSide(&pawns, p->turn);
        int to = from + ahead;
        if (p->piece[to] == 0) {
            move_t m = MakePromotion(from, to, Queen, 0);
            int score = SwapOff(p, m);
            // Losing promotions are left out altogether, unlike in NextMove, which only puts
            // losing captures off.
            if (score >= 0) AppendScored(sd, m, score);
        }
        BitBoard victims = AtkTo(p)[from] & enemies;
        while (victims) {
            move_t m = MakePromotion(from, PopForSide(&victims, p->turn), Queen, CaptureMove);
            int score = SwapOff(p, m);
            if (score >= 0) AppendScored(sd, m, score);
        }
    }
}

// Works from the squares the victims stand on, so en passant captures do not arise here.
void AppendCapturesOf(SearchData *sd, BitBoard victims, BitBoard capturers) {
    const Position *p = sd->position;
    while (victims) {
        int to = PopForSide(&victims, p->turn);
        BitBoard from = AtkFrom(p)[to] & capturers;
        while (from) {
            move_t m = MakeMove(PopForSide(&from, p->turn), to, CaptureMove);
            int score = SwapOff(p, m);
            if (score >= 0) AppendScored(sd, m, score);
        }
    }
}

void PrintPickerOrder(SearchData *sd, move_t (*picker)(SearchData *)) {
    Position *p = sd->position;
    char san[16];
    const char *sep = "";
    EnterNode(sd);
    while (move_t m = picker(sd)) {
        // The pickers hand out pseudo-legal moves; writing one that leaves the king attacked (a
        // step next to the other king) would make and take back a move the board cannot hold.
        if (!LegalMove(p, m) || !Playable(p, m)) continue;
        Print(0, "%s%s", sep, SAN(p, m, san));
        sep = ", ";
    }
    LeaveNode(sd);
    Print(0, "\n");
}

// Fits NextMoveQ to the one-argument form PrintPickerOrder takes, with a fixed, very low alpha.
move_t NextMoveQFixedAlpha(SearchData *sd) {
    return NextMoveQ(sd, -500000);
}

} // namespace

move_t NextMove(SearchData *sd) {
    return NextPicked<false>(sd);
}

move_t NextEvasion(SearchData *sd) {
    return NextPicked<true>(sd);
}

void GenerateQCaptures(SearchData *sd, int alpha) {
    const Position *p = sd->position;
    int side = p->turn;
    int opp = OPP(side);
    // Promotions go in whatever alpha is, ahead of the tests on the victims' values.
    AppendQueenPromotions(sd);
    // The material balance seen from the side to move plus a positional allowance: the score hoped
    // for before any capture.
    int opt = (side == White ? MaterialBalance(p) : -MaterialBalance(p)) + MaxPos;
    // Pawns on the seventh rank are left out because their captures were just added as promotions.
    BitBoard capturers = p->mask[side][0] & ~(p->mask[side][Pawn] & SeventhRank[side]);
    // Victims come in falling value, so once one kind cannot lift the score above alpha the
    // cheaper ones cannot either. With opt 1000, alpha 5000, a rook worth 5000 and a bishop 3500,
    // rooks pass at 6000 and the bishop test returns at 4500.
    if (opt + Value[Queen] <= alpha) return;
    AppendCapturesOf(sd, p->mask[opp][Queen], capturers);
    if (opt + Value[Rook] <= alpha) return;
    AppendCapturesOf(sd, p->mask[opp][Rook], capturers);
    if (opt + Value[Bishop] <= alpha) return;
    AppendCapturesOf(sd, p->mask[opp][Knight] | p->mask[opp][Bishop], capturers);
    if (opt + Value[Pawn] <= alpha) return;
    AppendCapturesOf(sd, p->mask[opp][Pawn], capturers);
}

// Alpha counts only on the first call of a node, which builds the whole batch; a later, higher
// alpha removes nothing from it. Every entry has a score of at least zero, so no test for losing
// moves is needed here.
move_t NextMoveQ(SearchData *sd, int alpha) {
    SearchStatus *st = sd->current;
    if (st->phase == HashMove || st->phase == GenerateCaptures) {
        GenerateQCaptures(sd, alpha);
        st->phase = GainingCapture;
    } else if (st->phase != GainingCapture) {
        return 0;
    }
    if (SectionEmpty(sd)) return 0;
    return RemoveAt(sd, SelectBestScored(sd));
}

void PutKiller(SearchData *sd, move_t m) {
    KillerEntry *k = sd->killer;
    if (m == k->killer1) {
        k->kcount1++;
    } else if (m == k->killer2) {
        k->kcount2++;
        // Keeps the move with more cuts first, where it is tried earlier. At 3 and 3 another cut
        // by the second makes it 4 and the two swap, counts included; a tie leaves them alone.
        if (k->kcount2 > k->kcount1) {
            move_t tm = k->killer1;
            uint32_t tc = k->kcount1;
            k->killer1 = k->killer2;
            k->kcount1 = k->kcount2;
            k->killer2 = tm;
            k->kcount2 = tc;
        }
    } else if (k->killer1) {
        // A new move displaces the second killer and starts at 1, while the first keeps its place
        // until it is outcounted.
        k->killer2 = m;
        k->kcount2 = 1;
    } else {
        k->killer1 = m;
        k->kcount1 = 1;
    }
}

// Runs the three pickers in turn on one SearchData, each within its own EnterNode and LeaveNode
// pair. The evasion picker runs even when the side to move is not in check.
void TestNextGenerators(Position *p) {
    SearchData *sd = CreateSearchData(p);
    Print(0, "NextMove:\n");
    PrintPickerOrder(sd, NextMove);
    Print(0, "\nNextEvasion:\n");
    PrintPickerOrder(sd, NextEvasion);
    Print(0, "\nNextMoveQ:\n");
    PrintPickerOrder(sd, NextMoveQFixedAlpha);
    FreeSearchData(sd);
}
