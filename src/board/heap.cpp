/*
 * Owns the three malloc blocks behind the move stack: descriptor, move array and section array.
 * The inline append and push call the growth functions when an array is full. A failed allocation
 * ends the process, so callers get no null to check.
 */
#include "board/heap.h"

#include <cstdio>
#include <cstdlib>

heap_t AllocateHeap() {
    heap_t h = static_cast<heap_t>(std::malloc(sizeof(heap)));
    move_t *data = static_cast<move_t *>(std::malloc(DATA_SIZE * sizeof(move_t)));
    heap_section_t sections =
        static_cast<heap_section_t>(std::malloc(SECTION_SIZE * sizeof(heap_section)));
    if (!h || !data || !sections) {
        std::perror("Cannot allocate heap");
        std::exit(1);
    }
    h->data = data;
    h->capacity = DATA_SIZE;
    h->sections_start = h->current_section = sections;
    h->sections_end = sections + SECTION_SIZE;
    // malloc leaves the other sections uninitialised; PushSection sets both bounds of a section on
    // entering it.
    sections[0].start = sections[0].end = 0;
    return h;
}

void FreeHeap(heap_t h) {
    if (!h) return;
    std::free(h->data);
    std::free(h->sections_start);
    std::free(h);
}

// Sections hold indices, so they stay valid when the array moves; a pointer into data does not.
void GrowHeapData(heap_t h) {
    move_t *data =
        static_cast<move_t *>(std::realloc(h->data, size_t(h->capacity) * 2 * sizeof(move_t)));
    if (!data) {
        std::perror("Cannot grow heap.");
        std::exit(1);
    }
    h->data = data;
    h->capacity *= 2;
}

// Called with current_section == sections_end; rebases the three section pointers.
void GrowHeapSections(heap_t h) {
    size_t count = size_t(h->sections_end - h->sections_start);
    heap_section_t sections = static_cast<heap_section_t>(
        std::realloc(h->sections_start, count * 2 * sizeof(heap_section)));
    if (!sections) {
        std::perror("Cannot grow sections.");
        std::exit(1);
    }
    h->sections_start = sections;
    h->sections_end = sections + count * 2;
    // realloc may have moved the array, so the position is rebuilt from the count: 32 sections
    // become 64 and the current one is index 32.
    h->current_section = sections + count;
}

void HeapUnderflow() {
    std::fprintf(stderr, "heap: assertion failed: heap->current_section > heap->sections_start\n");
    std::fflush(stdout);
    std::abort();
}
