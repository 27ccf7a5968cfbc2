// Per-search record (move stack, picker state, killers, counter moves, history) and the lazy move
// pickers of the tree search.
#pragma once

#include <cstdint>

#include "board/heap.h"
#include "board/types.h"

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

struct SearchStatus {
    SearchPhase st_phase;
    move_t st_hashmove;
    move_t st_k1; // the killers and counter move this node has already returned (0 if not)
    move_t st_k2;
    move_t st_cm;
    move_t st_k3;
    uint32_t st_history_version; // history_version when the quiet moves' scores were read
};

struct KillerEntry {
    move_t killer1;
    move_t killer2;
    uint32_t kcount1;
    uint32_t kcount2;
};

constexpr int MaxPly = 64; // entries of the status and killer tables (plies 0..63)

struct SearchData {
    Position *position;
    SearchStatus *current;
    SearchStatus *statusTable;
    KillerEntry *killer;
    KillerEntry *killerTable;
    heap_t heap;
    int *data_heap; // ordering scores, parallel to heap->data
    unsigned int data_heap_size;
    unsigned int counterTab[2][4096];
    int historyTab[2][4096]; // quiet move ordering, kept within +-16384
    // Counts the changes of historyTab: a picker whose quiet moves were scored at another count
    // reads their scores again. Whatever writes historyTab during a search increments it.
    uint32_t history_version;
    int pv_save[MaxPly];
    uint16_t ply;
    bool master;
    uint32_t nodes_cnt;
    uint32_t qnodes_cnt;
    uint32_t check_nodes_cnt;
    move_t best_move;
    // The move the next node entered at ply excluded_ply leaves out (the singular-extension test
    // of a hash move searches its own node once more without it).
    move_t excluded;
    uint16_t excluded_ply;
    uint16_t depth;
    uint16_t nrootmoves;
    uint16_t movenum;
    uint16_t seldepth; // deepest ply the search reached
};

SearchData *CreateSearchData(Position *p);
void FreeSearchData(SearchData *sd);

void EnterNode(SearchData *sd);
void LeaveNode(SearchData *sd);

// A move the current node's picker has handed out already in an earlier phase.
inline bool HandedOutBefore(const SearchStatus *st, move_t m) {
    return m == st->st_hashmove || m == st->st_k1 || m == st->st_k2 || m == st->st_k3 ||
           m == st->st_cm;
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
