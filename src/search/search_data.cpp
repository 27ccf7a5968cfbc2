/*
 * Creates and frees a searcher, and keeps its ply, picker-state and killer cursors and its
 * move-stack section in step, so each EnterNode needs a matching LeaveNode.
 */
#include "search/search_data.h"

#include <cstdlib>

#include "base/print.h"
#include "board/heap.h"
#include "search/next.h"

SearchData *CreateSearchData(Position *p) {
    auto *sd = static_cast<SearchData *>(calloc(1, sizeof(SearchData)));
    if (!sd) {
        Print(0, "Cannot allocate SearchData.\n");
        exit(1);
    }
    sd->status_table = static_cast<SearchStatus *>(calloc(MaxPly, sizeof(SearchStatus)));
    if (!sd->status_table) {
        Print(0, "Cannot allocate SearchStatus.\n");
        exit(1);
    }
    sd->killer_table = static_cast<KillerEntry *>(calloc(MaxPly, sizeof(KillerEntry)));
    if (!sd->killer_table) {
        Print(0, "Cannot allocate KillerEntry.\n");
        exit(1);
    }
    sd->heap = AllocateHeap();
    sd->current = sd->status_table;
    sd->killer = sd->killer_table;
    sd->position = p;
    // calloc leaves only zeros, while some defaults are not zero, such as mode = Searching and
    // multipv = 1, so these members are assigned.
    sd->stats = SearchStats{};
    sd->progress = SearchProgress{};
    sd->limits = SearchLimits{};
    sd->root = RootResult{};
    return sd;
}

void FreeSearchData(SearchData *sd) {
    if (!sd) return;
    free(sd->status_table);
    free(sd->killer_table);
    // Still null from calloc if no scores were ever allocated, which free accepts.
    free(sd->data_heap);
    FreeHeap(sd->heap);
    free(sd);
}

// Nothing checks bounds here: entering from ply 62 reaches the last entry, 63, so a node at
// PlyLimit must not enter another.
void EnterNode(SearchData *sd) {
    sd->current++;
    sd->killer++;
    sd->ply++;
    if (sd->ply > sd->seldepth) sd->seldepth = sd->ply;
    sd->current->phase = HashMove;
    PushSection(sd->heap);
}

// Killers and seldepth stay as they are, so the next node at the ply being left finds its
// sibling's killers.
void LeaveNode(SearchData *sd) {
    PopSection(sd->heap);
    sd->current--;
    sd->killer--;
    sd->ply--;
}
