/*
 * Passes each log call to the sink in force at that moment: the one set by the innermost
 * ScopedLogOverride, or else a shared sink for syslog and standard error.
 */
#include "platform/SystemLog.h"

#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

int syslogPriority(int level) {
    if (level < SystemLog::LogLevelEmergency || level > SystemLog::LogLevelDebug) {
        return LOG_NOTICE;
    }
    // Syslog's priorities run from 0 to 7 in the same order, so 1003 becomes 0 + 3, LOG_ERR.
    return LOG_EMERG + (level - SystemLog::LogLevelEmergency);
}

int printableLength(std::string_view message) {
    // The "%.*s" precision is an int, and it is needed because a string_view may lack a closing
    // NUL.
    return static_cast<int>(std::min<size_t>(message.size(), std::numeric_limits<int>::max()));
}

class SystemLogSink : public LogSink {
public:
    void Log(int level, std::string_view message) override {
        syslog(syslogPriority(level), "%.*s", printableLength(message), message.data());
    }
    void DebugLog(std::string_view message) override {
        std::fprintf(stderr, "%.*s\n", printableLength(message), message.data());
    }
};

LogSink& systemSink() {
    static SystemLogSink sink;
    return sink;
}

LogSink* gOverride = nullptr;

LogSink& current() { return gOverride ? *gOverride : systemSink(); }

}  // namespace

namespace SystemLog {

void Log(int level, std::string_view message) { current().Log(level, message); }

void DebugLog(std::string_view message) { current().DebugLog(message); }

}  // namespace SystemLog

std::vector<std::string> RecordingLogSink::Messages(int level) const {
    std::vector<std::string> messages;
    for (const auto& entry : Entries) {
        if (entry.level == level) {
            messages.push_back(entry.message);
        }
    }
    return messages;
}

ScopedLogOverride::ScopedLogOverride(LogSink& sink) : mPrevious(gOverride) { gOverride = &sink; }

// Overrides must end in the reverse order of their creation, since each one puts back the pointer
// it found.
ScopedLogOverride::~ScopedLogOverride() { gOverride = mPrevious; }
