/*
 * Gives the time since the steady clock was first asked, in microseconds or sixtieths of a second,
 * unless a ScopedClockOverride puts another source in its place. Overrides nest and must end in
 * reverse order, as each restores the source it found.
 */
#include "platform/Clock.h"

#include <chrono>

namespace {

class SteadyClockSource : public ClockSource {
public:
    double Microseconds() const override {
        return static_cast<double>(sinceStart().count()) / 1000.0;
    }
    // Multiplying first keeps the fraction: 50,000,000 ns give 3 ticks.
    int64_t Ticks() const override { return sinceStart().count() * 60 / 1'000'000'000; }

private:
    static std::chrono::nanoseconds sinceStart() {
        static const auto start = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - start;
    }
};

const ClockSource& systemSource() {
    static const SteadyClockSource source;
    return source;
}

const ClockSource* gOverride = nullptr;

const ClockSource& current() { return gOverride ? *gOverride : systemSource(); }

}  // namespace

// Only the address is kept, so the source must outlive the override.
ScopedClockOverride::ScopedClockOverride(const ClockSource& source) : mPrevious(gOverride) { gOverride = &source; }

ScopedClockOverride::~ScopedClockOverride() { gOverride = mPrevious; }

namespace Clock {

double Microseconds() { return current().Microseconds(); }

int64_t Ticks() { return current().Ticks(); }

}  // namespace Clock
