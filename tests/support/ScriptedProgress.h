#pragma once
// A progress sink for tests of readers: it records every report and answers False (Stop) from
// the report numbered stopAt (1-based) on; 0 never stops.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/ProgressAware.h"

class ScriptedProgress : public ProgressAware {
public:
    struct Call {
        int64_t current, total;
        bool notMainFile;
        std::string message;
        bool operator==(const Call&) const = default;
    };
    explicit ScriptedProgress(size_t stopAt = 0) : mStopAt(stopAt) {}

    bool ProgressUpdate(int64_t current, int64_t total, bool notMainFile, const std::string& message) override {
        calls.push_back({current, total, notMainFile, message});
        if (onCall) onCall();
        return mStopAt == 0 || calls.size() < mStopAt;
    }

    std::vector<Call> calls;
    std::function<void()> onCall;  // runs inside every report

private:
    size_t mStopAt;
};
