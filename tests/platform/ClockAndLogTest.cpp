/*
 * Checks that clock and log can be replaced for the length of a scope. Constructing an override
 * puts a manual clock or a recording sink in place, and leaving the scope brings back what was
 * there before, which is what lets log overrides nest.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/SystemLog.h"

namespace {

TEST(Clock, SystemClockRunsForward) {
    const double before = Clock::Microseconds();
    const int64_t ticks = Clock::Ticks();
    EXPECT_GE(Clock::Microseconds(), before);
    EXPECT_GE(Clock::Ticks(), ticks);
}

TEST(Clock, ManualSourceReplacesTheClockWhileInScope) {
    ManualClockSource manual;
    {
        ScopedClockOverride override(manual);
        manual.SetTicks(100);
        EXPECT_EQ(Clock::Ticks(), 100);
        manual.AdvanceTicks(61);
        EXPECT_EQ(Clock::Ticks(), 161);
        // Ticks and microseconds are one clock, so this replaces the 161 ticks set above. Ticks
        // are rounded down: 1,016,666 * 60 / 1,000,000 is just below 61, and one microsecond more
        // reaches it.
        manual.SetMicroseconds(1'000'000);
        EXPECT_EQ(Clock::Microseconds(), 1'000'000.0);
        EXPECT_EQ(Clock::Ticks(), 60);
        manual.AdvanceMicroseconds(16'666);
        EXPECT_EQ(Clock::Ticks(), 60) << "a tick is 1/60 s";
        manual.AdvanceMicroseconds(1);
        EXPECT_EQ(Clock::Ticks(), 61);
    }
    // The manual source still exists but is no longer installed. If it were, the clock would read
    // far below zero.
    manual.SetMicroseconds(-5'000'000'000);
    EXPECT_GT(Clock::Microseconds(), -1.0) << "the system clock is back";
}

TEST(SystemLog, RecordingSinkReceivesBothLogs) {
    RecordingLogSink sink;
    {
        ScopedLogOverride override(sink);
        SystemLog::Log(SystemLog::LogLevelError, "Assertion failed: x");
        SystemLog::DebugLog("CatalogSearch error: -43");
        // While nested is in scope only the inner sink receives messages, so the outer one ends
        // with three entries. DebugLog's text is recorded under level 0.
        RecordingLogSink inner;
        {
            ScopedLogOverride nested(inner);
            SystemLog::Log(SystemLog::LogLevelWarning, "inner");
        }
        EXPECT_EQ(inner.Entries.size(), 1u);
        SystemLog::Log(SystemLog::LogLevelError, "after");
    }
    EXPECT_EQ(sink.Messages(SystemLog::LogLevelError), (std::vector<std::string>{"Assertion failed: x", "after"}));
    EXPECT_EQ(sink.Messages(0), std::vector<std::string>{"CatalogSearch error: -43"});
    EXPECT_EQ(sink.Entries.size(), 3u);
}

}  // namespace
