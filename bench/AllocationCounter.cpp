// This executable's own operator new and delete: those of the standard library, but counting each
// call of new, so that the benchmarks can tell allocations per item. Every form is replaced, so that each allocation is
// released by its own kind of release (a sanitizer's runtime would otherwise see mismatched pairs).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ProcessMemory.h"

namespace {

// Constant-initialized, so allocations made while other files' statics are constructed count too.
// Relaxed order is enough because the number guards no other data.
std::atomic<uint64_t> gAllocationCalls{0};

// When malloc fails, the installed handler runs and the request is tried again, so a handler has
// to free memory, install another handler or throw; one that merely returns keeps the loop going.
// Without a handler the failure becomes bad_alloc. Counting before the loop makes a request count
// once however often it is retried, even if it fails.
void* allocate(std::size_t size) {
    gAllocationCalls.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        // malloc may answer null for zero bytes, which would pass for exhaustion here, while new
        // must return a non-null pointer; hence at least one byte.
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// Same retry loop as allocate. The size is rounded up in whole alignments: 100 bytes at 64 give
// (100 + 63) / 64 * 64 = 128, and zero bytes give 64.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    gAllocationCalls.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size == 0 ? align : size + align - 1) / align * align;
    for (;;) {
        if (void* memory = std::aligned_alloc(align, rounded)) {
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// Gives the nothrow forms the counting and retries of the throwing ones, with bad_alloc turned
// into null. An exception of another type would meet noexcept and end the program.
template <class Allocate, class... Args>
void* allocateOrNull(Allocate allocateFn, Args... args) noexcept {
    try {
        return allocateFn(args...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// The total never resets, so the calls made by a piece of work are the difference of two readings,
// other threads' calls included.
uint64_t ProcessMemory::AllocationCalls() { return gAllocationCalls.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(allocate, size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(allocate, size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(allocateAligned, size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(allocateAligned, size, alignment);
}

// free releases memory from both malloc and aligned_alloc, so the forms below can ignore size and
// alignment; a null pointer is a no-op.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
