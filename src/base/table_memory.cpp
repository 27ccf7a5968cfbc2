#include "base/table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t LargePageBytes = size_t(2) << 20;
// Large pages from this size up. Below it the table's pages fit the translation buffers well
// enough (64 MB of hash ran no faster with them), while the first touch of a large page costs
// the clearing of all of it, which a short first search pays.
constexpr size_t LargePagesFrom = size_t(64) << 20;
// Below this a table is zeroed by writing over it: faster than the page faults of fresh pages.
constexpr size_t WrittenOver = size_t(16) << 20;

size_t PageBytes(size_t bytes) {
    return bytes >= LargePageBytes ? LargePageBytes : size_t(4096);
}

size_t Rounded(size_t bytes) {
    const size_t page = PageBytes(bytes);
    return (bytes + page - 1) / page * page;
}

} // namespace

void *AllocateTableMemory(size_t bytes) {
    if (bytes == 0) return nullptr;
    const size_t size = Rounded(bytes), page = PageBytes(bytes);
    // Anonymous memory comes zeroed and page-aligned; for a large-page alignment ask for a page
    // more and hand back what lies outside the aligned range.
    const size_t asked = page > 4096 ? size + page : size;
    void *raw = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(raw), aligned = (start + page - 1) / page * page;
    if (aligned > start) munmap(raw, aligned - start);
    if (start + asked > aligned + size)
        munmap(reinterpret_cast<void *>(aligned + size), start + asked - aligned - size);
    void *memory = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    if (size >= LargePagesFrom) madvise(memory, size, MADV_HUGEPAGE); // refused: small pages
#endif
    return memory;
}

void FreeTableMemory(void *memory, size_t bytes) {
    if (memory) munmap(memory, Rounded(bytes));
}

void ZeroTableMemory(void *memory, size_t bytes) {
    if (!memory) return;
    // Written over when small, and wherever the system does not take the pages back.
    if (bytes <= WrittenOver || madvise(memory, Rounded(bytes), MADV_DONTNEED) != 0)
        memset(memory, 0, bytes);
}
