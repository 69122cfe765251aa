#include "platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace PageMemory {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t systemPage() noexcept {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t roundTo(size_t bytes, size_t unit) noexcept { return (bytes + unit - 1) / unit * unit; }

}  // namespace

size_t RoundUp(size_t bytes) noexcept {
    return bytes >= kHugePage ? roundTo(bytes, kHugePage) : roundTo(bytes, systemPage());
}

void* AllocatePages(size_t bytes) {
    const size_t size = RoundUp(bytes);
    if (size < kHugePage) {
        void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return region;
    }
    // Mapped with room to cut a 2 MiB aligned region out of it; the rest is given back.
    const size_t mapped = size + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    const uintptr_t end = start + mapped;
    if (end > aligned + size) {
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    void* region = reinterpret_cast<void*>(aligned);
    // A hint: where the kernel has no huge pages to give, the region works with small ones.
    madvise(region, size, MADV_HUGEPAGE);
    return region;
}

void FreePages(void* region, size_t bytes) noexcept {
    if (region) {
        munmap(region, RoundUp(bytes));
    }
}

}  // namespace PageMemory
