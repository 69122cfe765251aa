#include "ProcessMemory.h"

#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The value of a "Name:   1234 kB" line of a /proc file, in bytes; 0 when there is none.
uint64_t procKilobytes(const char* file, std::string_view name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
            std::istringstream value(line.substr(name.size() + 1));
            uint64_t kilobytes = 0;
            value >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// Sets the peak resident set (VmHWM) back to the current one; False when the system refuses.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

namespace ProcessMemory {

void ReleaseFreeMemory() { malloc_trim(0); }

uint64_t ResidentBytes() { return procKilobytes("/proc/self/status", "VmRSS"); }

uint64_t AvailableBytes() {
    ReleaseFreeMemory();
    return procKilobytes("/proc/meminfo", "MemAvailable");
}

}  // namespace ProcessMemory

PeakProbe::PeakProbe() {
    ProcessMemory::ReleaseFreeMemory();
    mResidentAtStart = ProcessMemory::ResidentBytes();
    mPeakReset = resetPeak();
    mCallsAtStart = ProcessMemory::AllocationCalls();
}

std::optional<uint64_t> PeakProbe::PeakBytes() const {
    if (!mPeakReset) {
        return std::nullopt;
    }
    const uint64_t peak = procKilobytes("/proc/self/status", "VmHWM");
    return peak > mResidentAtStart ? peak - mResidentAtStart : 0;
}

uint64_t PeakProbe::GrowthBytes() const {
    const uint64_t resident = ProcessMemory::ResidentBytes();
    return resident > mResidentAtStart ? resident - mResidentAtStart : 0;
}
