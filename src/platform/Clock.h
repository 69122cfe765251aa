#pragma once
// The framework's clocks: microseconds and ticks (sixtieths of a second) since an arbitrary start,
// never going backwards. Tests replace the source with a ManualClockSource through a
// ScopedClockOverride, so that code timed in ticks or microseconds runs without waiting.

#include <cstdint>

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual double Microseconds() const = 0;
    virtual int64_t Ticks() const = 0;
};

// A clock that stands still until the test moves it. Ticks follow from the microseconds.
class ManualClockSource : public ClockSource {
public:
    double Microseconds() const override { return static_cast<double>(mMicroseconds); }
    int64_t Ticks() const override { return mMicroseconds * 60 / 1'000'000; }

    void SetMicroseconds(int64_t microseconds) { mMicroseconds = microseconds; }
    void AdvanceMicroseconds(int64_t microseconds) { mMicroseconds += microseconds; }
    // Sets the earliest time at which Ticks() reads `ticks`.
    void SetTicks(int64_t ticks) { mMicroseconds = (ticks * 1'000'000 + 59) / 60; }
    void AdvanceTicks(int64_t ticks) { SetTicks(Ticks() + ticks); }

private:
    int64_t mMicroseconds = 0;
};

// Puts `source` in place of the current clock source for its own lifetime. The source must
// outlive the override; overrides nest.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(const ClockSource& source);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    const ClockSource* mPrevious;
};

namespace Clock {
// Microseconds of the current clock source (the system's monotonic clock unless overridden).
double Microseconds();
// Ticks (1/60 s) of the current clock source.
int64_t Ticks();
}  // namespace Clock
