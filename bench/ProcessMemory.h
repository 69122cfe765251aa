#pragma once
// What the benchmarks learn about memory: the peak resident memory of a piece of work (Linux's
// /proc), the calls of operator new it made (counted by this executable's own operator new), and
// how much memory the system can still give.

#include <cstdint>
#include <optional>

namespace ProcessMemory {

// Returns the heap's free memory to the system, so that work after it pays for fresh pages as it
// would in a new process instead of reusing pages that earlier work faulted in.
void ReleaseFreeMemory();

// The resident set of this process (VmRSS); 0 when /proc/self/status cannot be read.
uint64_t ResidentBytes();
// The system's MemAvailable once this process has returned its free heap memory; 0 when
// /proc/meminfo cannot be read.
uint64_t AvailableBytes();

// The calls of operator new (every form) in this process so far.
uint64_t AllocationCalls();

}  // namespace ProcessMemory

// Watches one piece of work from its construction on: the peak of the resident set above what was
// resident at the start, and the calls of operator new made since. Free heap memory is returned to
// the system first, so that memory freed by earlier work and reused now counts as it would in a
// fresh process; the peak is then reset (/proc/self/clear_refs), so one probe at a time.
class PeakProbe {
public:
    PeakProbe();

    // The highest resident set since the start, less the resident set at the start; nullopt
    // when the system does not let the peak be reset (then no peak can be told apart).
    std::optional<uint64_t> PeakBytes() const;
    uint64_t AllocationCalls() const { return ProcessMemory::AllocationCalls() - mCallsAtStart; }
    // The resident set now less the resident set at the start (0 when it shrank).
    uint64_t GrowthBytes() const;

private:
    uint64_t mResidentAtStart = 0;
    uint64_t mCallsAtStart = 0;
    bool mPeakReset = false;
};
