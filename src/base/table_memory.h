// Memory for the large hash tables: zeroed, aligned to a cache line (to a large page when the
// table spans one or more), and from 64 MB up backed by large pages where the system grants
// them, so that a probe of a bucket touches one cache line and one translation entry covers 2 MB.
#pragma once

#include <cstddef>

constexpr size_t CacheLineBytes = 64;

// Zeroed memory of at least bytes bytes, or nullptr when the system cannot give it. Pages are
// claimed as they are first written, not here.
void *AllocateTableMemory(size_t bytes);
// Gives back memory of AllocateTableMemory (of the same size); nullptr is allowed.
void FreeTableMemory(void *memory, size_t bytes);
// Zeroes the memory: written over when small, else its pages are handed back to the system,
// which costs nothing until they are used again (and then gives zeroed ones).
void ZeroTableMemory(void *memory, size_t bytes);
