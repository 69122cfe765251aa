#pragma once
// A progress sink that hands each report to the handler its owner installed: the progress window
// keeps one, and the parse results of a load hold it (shared) for the length of the parse, which
// may outlast the window. Without a handler every report is answered with "stop".

#include <functional>
#include <string>

#include "events/ProgressAware.h"

class ProgressAwareCtrl : public ProgressAware {
public:
    // The arguments and the answer of ProgressUpdate.
    using ProgressUpdateHandler =
        std::function<bool(int64_t current, int64_t total, bool isExternalFile, const std::string& message)>;

    // Installs (or, with an empty function, removes) the handler of the ProgressUpdate_ event.
    void SetProgressUpdateHandler(ProgressUpdateHandler handler) { mProgressUpdate_ = std::move(handler); }

    // The handler's answer; False when none is installed. The handler's exceptions pass to the
    // reader that reported.
    bool ProgressUpdate(int64_t current, int64_t total, bool isExternalFile, const std::string& message) override {
        return mProgressUpdate_ ? mProgressUpdate_(current, total, isExternalFile, message) : false;
    }

private:
    ProgressUpdateHandler mProgressUpdate_;
};
