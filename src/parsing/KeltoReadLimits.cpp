/*
 * Keeps one process-wide set of size limits and words the refusals that quote them. Current and
 * Set work on the same object, so a Set also shows through references handed out earlier.
 */
#include "parsing/KeltoReadLimits.h"

namespace {

// Built with the defaults at the first call, so it can be used even while other static objects are
// being set up.
KeltoReadLimits& limitsInForce() {
    static KeltoReadLimits limits;
    return limits;
}

}  // namespace

const KeltoReadLimits& KeltoReadLimits::Current() { return limitsInForce(); }

void KeltoReadLimits::Set(const KeltoReadLimits& limits) { limitsInForce() = limits; }

std::string KeltoReadLimits::FileTooLarge(uint64_t length, uint64_t limit) {
    return "file too large (" + std::to_string(length) + " bytes; the limit is " + Size(limit) + ")";
}

std::string KeltoReadLimits::TooManyLines(uint64_t count, uint64_t limit) {
    return "too many lines (" + std::to_string(count) + "; the limit is " + std::to_string(limit) + ")";
}

std::string KeltoReadLimits::LoadTooLarge(uint64_t limit) {
    return "project too large (its files and external items come to more than the limit of " + Size(limit) + ")";
}

std::string KeltoReadLimits::Size(uint64_t bytes) {
    static constexpr struct {
        unsigned shift;
        const char* unit;
    } units[] = {{40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
    // The largest unit that divides evenly wins: 2147483648 gives "2 GiB", while 1536 is no whole
    // number of KiB and stays "1536 bytes".
    for (const auto& [shift, unit] : units) {
        const uint64_t one = uint64_t{1} << shift;
        if (bytes >= one && bytes % one == 0) {
            return std::to_string(bytes >> shift) + " " + unit;
        }
    }
    return std::to_string(bytes) + " bytes";
}
