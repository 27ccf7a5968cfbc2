// The lazy move pickers of the tree search: their phases, the state each node keeps of its picker,
// and the killer moves.
#pragma once

#include <cstdint>

#include "board/heap.h"
#include "board/types.h"
#include "search/search_data.h"

struct Position;

// Picker phases. NextMove and NextEvasion walk 0..9 (not in numeric order: the losing captures come
// after the third killer and before the quiet moves); anything above 9 yields no move.
enum SearchPhase : int {
    HashMove = 0,
    GenerateCaptures = 1,
    GainingCapture = 2,
    Killer1 = 3,
    Killer2 = 4,
    CounterMv = 5,
    Killer3 = 6,
    GenerateRest = 7,
    LosingCapture = 8,
    HistoryMoves = 9,
    Done = 10,
    GenerateQChecks = 11,
    QChecks = 12
};

// What the picker of one node has done so far.
struct SearchStatus {
    SearchPhase phase;
    move_t hash_move;
    move_t killer1; // the killers and counter move this node has already returned (0 if not)
    move_t killer2;
    move_t counter_move;
    move_t killer3;
    uint32_t history_version; // history_version when the quiet moves' scores were read
};

// The two killer moves of a ply with the number of cuts each made there.
struct KillerEntry {
    move_t killer1;
    move_t killer2;
    uint32_t kcount1;
    uint32_t kcount2;
};

// A move the current node's picker has handed out already in an earlier phase.
inline bool HandedOutBefore(const SearchStatus *st, move_t m) {
    return m == st->hash_move || m == st->killer1 || m == st->killer2 || m == st->killer3 ||
           m == st->counter_move;
}

// Calls f on each move the current node's picker has yet to hand out in its quiet-move phase, in
// no particular order, until f returns false; returns whether it went through all of them.
template <typename F> bool ForEachWaitingQuietMove(const SearchData *sd, F f) {
    const SearchStatus *st = sd->current;
    const heap_section *s = sd->heap->current_section;
    for (unsigned int i = s->start; i < s->end; i++) {
        const move_t m = sd->heap->data[i];
        if (!HandedOutBefore(st, m) && !f(m)) return false;
    }
    return true;
}

// Next move of the current node or 0. NextMove/NextEvasion moves are pseudo-legal: the caller
// rejects castling that MayCastle refuses and every move that leaves its own king attacked.
move_t NextMove(SearchData *sd);
move_t NextEvasion(SearchData *sd);
move_t NextMoveQ(SearchData *sd, int alpha);

// Non-losing captures and queen promotions whose victim can still lift the score above alpha.
void GenerateQCaptures(SearchData *sd, int alpha);

void PutKiller(SearchData *sd, move_t m);

// The `tn` command: the order in which each picker hands out the moves of p.
void TestNextGenerators(Position *p);
