/*
 * Exercises the move stack, one growing array of moves divided into sections, where pushing opens
 * an empty section at the current end and popping returns to the one below. Moves and sections
 * live in separate arrays that grow independently by doubling, so the tests fill each to its limit
 * and one step past it. The fixture gives each test a fresh heap.
 */
#include "board/heap.h"

#include <gtest/gtest.h>

namespace {

struct HeapFixture : testing::Test {
    heap_t h = AllocateHeap();
    ~HeapFixture() override { FreeHeap(h); }
    // Counts the sections allocated, not those in use.
    unsigned int SectionCount() const { return unsigned(h->sections_end - h->sections_start); }
};

TEST_F(HeapFixture, FreshStackHasOneEmptySection) {
    EXPECT_EQ(h->capacity, 1024u);
    EXPECT_EQ(SectionCount(), 32u);
    EXPECT_EQ(h->current_section, h->sections_start);
    EXPECT_EQ(h->current_section->start, 0u);
    EXPECT_EQ(h->current_section->end, 0u);
}

TEST_F(HeapFixture, DataDoublesAndKeepsMovesAndSections) {
    for (int i = 0; i < 600; i++)
        AppendToHeap(h, i);
    PushSection(h);
    for (int i = 600; i < 1024; i++)
        AppendToHeap(h, i);
    EXPECT_EQ(h->capacity, 1024u);
    // Move number 1025 no longer fits into 1024 entries and forces the growth.
    AppendToHeap(h, 1024);
    EXPECT_EQ(h->capacity, 2048u);
    for (int i = 0; i <= 1024; i++)
        ASSERT_EQ(h->data[i], i);
    EXPECT_EQ(h->current_section->start, 600u);
    EXPECT_EQ(h->current_section->end, 1025u);
    PopSection(h);
    EXPECT_EQ(h->current_section->start, 0u);
    EXPECT_EQ(h->current_section->end, 600u);
}

TEST_F(HeapFixture, SectionArrayDoublesAndRebases) {
    for (int i = 1; i <= 31; i++) {
        PushSection(h);
        AppendToHeap(h, i);
    }
    EXPECT_EQ(SectionCount(), 32u);
    PushSection(h); // the 32nd section on top of the first
    EXPECT_EQ(SectionCount(), 64u);
    // The section array may move when it grows, so current_section has to be set again relative to
    // the new start.
    EXPECT_EQ(h->current_section, h->sections_start + 32);
    EXPECT_EQ(h->current_section->start, 31u);
    EXPECT_EQ(h->current_section->end, 31u);
    for (int i = 31; i >= 1; i--) {
        PopSection(h);
        EXPECT_EQ(h->current_section->end - h->current_section->start, 1u);
        EXPECT_EQ(h->data[h->current_section->start], i);
    }
}

TEST_F(HeapFixture, PoppedMovesAreInvisibleToTheNextPush) {
    AppendToHeap(h, 7);
    PushSection(h);
    for (int i = 0; i < 3; i++)
        AppendToHeap(h, 100 + i);
    PopSection(h);
    PushSection(h);
    // Only the 7 of the outer section remains below, so the new section starts at 1, not at 4.
    EXPECT_EQ(h->current_section->start, 1u);
    EXPECT_EQ(h->current_section->end, 1u);
    EXPECT_EQ(SectionSize(h), 0u);
}

TEST_F(HeapFixture, PopBelowTheFirstSectionIsFatal) {
    EXPECT_DEATH(PopSection(h), "heap->current_section > heap->sections_start");
}

} // namespace
