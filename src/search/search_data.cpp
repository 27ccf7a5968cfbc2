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
    sd->statusTable = static_cast<SearchStatus *>(calloc(MaxPly, sizeof(SearchStatus)));
    if (!sd->statusTable) {
        Print(0, "Cannot allocate SearchStatus.\n");
        exit(1);
    }
    sd->killerTable = static_cast<KillerEntry *>(calloc(MaxPly, sizeof(KillerEntry)));
    if (!sd->killerTable) {
        Print(0, "Cannot allocate KillerEntry.\n");
        exit(1);
    }
    sd->heap = allocate_heap();
    sd->current = sd->statusTable;
    sd->killer = sd->killerTable;
    sd->position = p;
    return sd;
}

void FreeSearchData(SearchData *sd) {
    if (!sd) return;
    free(sd->statusTable);
    free(sd->killerTable);
    free(sd->data_heap);
    free_heap(sd->heap);
    free(sd);
}

void EnterNode(SearchData *sd) {
    sd->current++;
    sd->killer++;
    sd->ply++;
    if (sd->ply > sd->seldepth) sd->seldepth = sd->ply;
    sd->current->st_phase = HashMove;
    push_section(sd->heap);
}

void LeaveNode(SearchData *sd) {
    pop_section(sd->heap);
    sd->current--;
    sd->killer--;
    sd->ply--;
}
