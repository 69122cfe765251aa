#pragma once
// A user interface for tests of loads: it records what the library asked of it, in order, and
// answers the open dialog and the Stop button from a script. Install it for one test with
// UserInterfaceScope.
//
// Log lines: "create" (a fetch made a new progress window), "show", "hide", "close",
// "message" (the text is in Messages()), "dialog" (the request is in Dialogs()).

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/UserInterface.h"

class ScriptedUserInterface : public UserInterface {
public:
    ScriptedUserInterface();

    // Queues the answer to one more dialog: the file picked, or nullptr for Abort. A dialog
    // beyond the script fails the test and is answered Abort.
    void AnswerDialog(std::shared_ptr<FolderItem> picked) { mAnswers.push_back(std::move(picked)); }
    // Whether the progress window (when one is open) counts as the frontmost window.
    void SetProgressFrontmost(bool frontmost) { mFrontmost = frontmost; }
    // The user presses Stop during the nth progress report (1-based) of the window open then or
    // created next; that report and every later one of that window answer False.
    void PressStopAtReport(size_t report) { mStopAtReport = report; }
    // Runs inside every progress report, where the real user interface pumps its events.
    std::function<void()> onProgress;

    const std::vector<std::string>& Log() const { return mLog; }
    const std::vector<std::string>& Messages() const { return mMessages; }
    const std::vector<OpenFileRequest>& Dialogs() const { return mDialogs; }
    size_t Reports() const { return mReports; }
    // Whether a progress window is open and shown now.
    bool ProgressVisible() const;

    std::shared_ptr<ProgressWindow> FetchProgressWindow() override;
    std::shared_ptr<ProgressWindow> FrontmostProgressWindow() override;
    void MessageBox(const std::string& text) override;
    std::shared_ptr<FolderItem> ChooseFile(const OpenFileRequest& request) override;

private:
    class Window;
    class Sink;

    std::vector<std::string> mLog;
    std::vector<std::string> mMessages;
    std::vector<OpenFileRequest> mDialogs;
    std::deque<std::shared_ptr<FolderItem>> mAnswers;
    bool mFrontmost = true;
    size_t mStopAtReport = 0;
    size_t mReports = 0;
    std::shared_ptr<Window> mWindow;  // the last window made, perhaps closed
};

// Installs a user interface for the scope's life and puts the headless one back afterwards.
class UserInterfaceScope {
public:
    explicit UserInterfaceScope(std::shared_ptr<UserInterface> ui) { UserInterface::Install(std::move(ui)); }
    ~UserInterfaceScope() { UserInterface::Install(nullptr); }
    UserInterfaceScope(const UserInterfaceScope&) = delete;
    UserInterfaceScope& operator=(const UserInterfaceScope&) = delete;
};
