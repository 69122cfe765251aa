#pragma once
// The system log (syslog(3)) and the debug log (standard error). Both go through the current
// LogSink; tests put a RecordingLogSink in place with a ScopedLogOverride and read what was logged.

#include <string>
#include <string_view>
#include <vector>

namespace SystemLog {
// The framework's log levels; LogLevelError (1003) is the level of every entry the system writes.
// They map onto syslog's priorities, LOG_EMERG for 1000 to LOG_DEBUG for 1007.
constexpr int LogLevelEmergency = 1000;
constexpr int LogLevelAlert = 1001;
constexpr int LogLevelCritical = 1002;
constexpr int LogLevelError = 1003;
constexpr int LogLevelWarning = 1004;
constexpr int LogLevelNotice = 1005;
constexpr int LogLevelInformation = 1006;
constexpr int LogLevelDebug = 1007;

// Writes one entry to the system log at `level` (levels outside 1000-1007 are written as notices).
void Log(int level, std::string_view message);
// Writes one line to the debug log.
void DebugLog(std::string_view message);
}  // namespace SystemLog

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Log(int level, std::string_view message) = 0;
    virtual void DebugLog(std::string_view message) = 0;
};

// Keeps every entry in order; DebugLog entries carry level 0.
class RecordingLogSink : public LogSink {
public:
    struct Entry {
        int level;
        std::string message;
        bool operator==(const Entry&) const = default;
    };

    void Log(int level, std::string_view message) override { Entries.push_back({level, std::string(message)}); }
    void DebugLog(std::string_view message) override { Entries.push_back({0, std::string(message)}); }

    // The messages logged at `level`, in order.
    std::vector<std::string> Messages(int level) const;

    std::vector<Entry> Entries;
};

// Puts `sink` in place of the current log sink for its own lifetime. The sink must outlive the
// override; overrides nest.
class ScopedLogOverride {
public:
    explicit ScopedLogOverride(LogSink& sink);
    ~ScopedLogOverride();
    ScopedLogOverride(const ScopedLogOverride&) = delete;
    ScopedLogOverride& operator=(const ScopedLogOverride&) = delete;

private:
    LogSink* mPrevious;
};
