// The per-search record: the position searched, the move stack, the tables of picker states and
// killers by ply, counter moves, history, the principal variation saved by ply and the node
// counts; and its life cycle, from creation through entering and leaving each node.
#pragma once

#include <cstdint>

#include "board/heap.h"
#include "board/types.h"

struct Position;
struct SearchStatus; // the state of a node's move picker (search/next.h)
struct KillerEntry;  // the killer moves of a ply (search/next.h)

constexpr int MaxPly = 64; // entries of the status and killer tables (plies 0..63)

struct SearchData {
    Position *position;
    SearchStatus *current;
    SearchStatus *status_table;
    KillerEntry *killer;
    KillerEntry *killer_table;
    heap_t heap;
    int *data_heap; // ordering scores, parallel to heap->data
    unsigned int data_heap_size;
    unsigned int counter_tab[2][4096];
    int history_tab[2][4096]; // quiet move ordering, kept within +-16384
    // Counts the changes of history_tab: a picker whose quiet moves were scored at another count
    // reads their scores again. Whatever writes history_tab during a search increments it.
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

// A cleared record searching p; ends the program when memory runs out.
SearchData *CreateSearchData(Position *p);
void FreeSearchData(SearchData *sd);

// One ply deeper: the next picker state (at its first phase), killers and move-stack section.
void EnterNode(SearchData *sd);
void LeaveNode(SearchData *sd);
