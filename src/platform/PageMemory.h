#pragma once
// Memory for large arenas taken straight from the system in whole pages, not from the heap: an
// item storage's pages of items and child arrays, the buffers of large memory blocks (a file read
// into memory). A region of 2 MiB or more is aligned to 2 MiB and
// offered to the kernel for transparent huge pages, so that filling it costs one page fault per
// 2 MiB instead of one per 4 KiB, and giving it back costs as little. The bytes start as zero (as
// the system gives fresh pages); std::bad_alloc when the system has none to give.

#include <cstddef>

namespace PageMemory {

// The size AllocatePages really takes for `bytes`: a multiple of the page size (of 2 MiB for a
// region of that size or more).
size_t RoundUp(size_t bytes) noexcept;
// A region of RoundUp(bytes) bytes; free it with FreePages and the same `bytes`.
void* AllocatePages(size_t bytes);
void FreePages(void* region, size_t bytes) noexcept;

}  // namespace PageMemory
