// Move stack: one growing move array cut into nested sections, one section per ply.
#pragma once

#include "board/types.h"

constexpr unsigned int DATA_SIZE = 1024;  // initial move capacity
constexpr unsigned int SECTION_SIZE = 32; // initial number of sections

struct heap_section {
    unsigned int start; // index of the first move of this section in data
    unsigned int end;   // index one past the last move of this section
};
typedef heap_section *heap_section_t;

struct heap {
    move_t *data; // the moves of all sections back to back; may move when it grows
    unsigned int capacity;
    heap_section_t sections_start;
    heap_section_t sections_end; // one past the last allocated section
    heap_section_t current_section;
};
typedef heap *heap_t;

// A fresh stack with one empty section {0, 0}; release it with free_heap. Exits on failure.
heap_t AllocateHeap();
void FreeHeap(heap_t h);

// Cold paths of the inline operations: double the move array / the section array (exit on failure).
void GrowHeapData(heap_t h);
void GrowHeapSections(heap_t h);
[[noreturn]] void HeapUnderflow();

inline void AppendToHeap(heap_t h, move_t move) {
    if (h->current_section->end >= h->capacity) GrowHeapData(h);
    h->data[h->current_section->end++] = move;
}

// The new section is empty and starts where the one below it ends.
inline void PushSection(heap_t h) {
    unsigned int top = h->current_section->end;
    if (++h->current_section == h->sections_end) GrowHeapSections(h);
    h->current_section->start = h->current_section->end = top;
}

inline void PopSection(heap_t h) {
    if (h->current_section <= h->sections_start) HeapUnderflow();
    h->current_section--;
}

// Number of moves in the current section.
inline unsigned int SectionSize(const heap *h) {
    return h->current_section->end - h->current_section->start;
}
