/*
 * Plays the user's part in a load. A fetched window hands out one sink, whose reports run the
 * test's callback and may trip the Stop button, while window, message and dialog calls append to
 * one shared log. Window and sink hold a plain reference to the user interface, which must
 * therefore outlive their use.
 */
#include "support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include "events/ProgressAware.h"

class ScriptedUserInterface::Sink : public ProgressAware {
public:
    explicit Sink(ScriptedUserInterface& ui) : mUI(ui) {}
    bool ProgressUpdate(int64_t, int64_t, bool, const std::string&) override {
        ++mReports;
        ++mUI.mReports;
        // Runs before the Stop test, so a callback that calls PressStopAtReport can still stop
        // this same report.
        if (mUI.onProgress) {
            mUI.onProgress();
        }
        if (mUI.mStopAtReport != 0 && mReports >= mUI.mStopAtReport) {
            stopped = true;
            // The request is used up here, so the next window, whose sink counts from zero again,
            // is not stopped as well; stopped keeps this one answering False.
            mUI.mStopAtReport = 0;
        }
        return !stopped;
    }
    bool stopped = false;

private:
    ScriptedUserInterface& mUI;
    size_t mReports = 0;
};

class ScriptedUserInterface::Window : public ProgressWindow {
public:
    explicit Window(ScriptedUserInterface& ui) : mUI(ui), mSink(std::make_shared<Sink>(ui)) {}
    void Show() override {
        mUI.mLog.push_back("show");
        EXPECT_FALSE(closed) << "a closed progress window was shown";
        visible = true;
    }
    void Hide() override {
        mUI.mLog.push_back("hide");
        visible = false;
    }
    void Close() override {
        mUI.mLog.push_back("close");
        visible = false;
        closed = true;
    }
    std::shared_ptr<ProgressAware> ProgressSink() override { return mSink; }

    bool visible = false;
    bool closed = false;

private:
    ScriptedUserInterface& mUI;
    std::shared_ptr<Sink> mSink;
};

ScriptedUserInterface::ScriptedUserInterface() = default;

bool ScriptedUserInterface::ProgressVisible() const {
    return mWindow && !mWindow->closed && mWindow->visible;
}

std::shared_ptr<ProgressWindow> ScriptedUserInterface::FetchProgressWindow() {
    // A window that is merely hidden is handed out again without a "create" line; a closed one is
    // replaced.
    if (!mWindow || mWindow->closed) {
        mLog.push_back("create");
        mWindow = std::make_shared<Window>(*this);
    }
    return mWindow;
}

std::shared_ptr<ProgressWindow> ScriptedUserInterface::FrontmostProgressWindow() {
    return mFrontmost && mWindow && !mWindow->closed && mWindow->visible ? mWindow : nullptr;
}

void ScriptedUserInterface::MessageBox(const std::string& text) {
    mLog.push_back("message");
    mMessages.push_back(text);
}

std::shared_ptr<FolderItem> ScriptedUserInterface::ChooseFile(const OpenFileRequest& request) {
    // Logged before an answer is sought, so an unscripted dialog is listed too.
    mLog.push_back("dialog");
    mDialogs.push_back(request);
    if (mAnswers.empty()) {
        ADD_FAILURE() << "unscripted dialog: " << request.title;
        return nullptr;
    }
    auto picked = std::move(mAnswers.front());
    mAnswers.pop_front();
    return picked;
}
