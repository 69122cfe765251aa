/*
 * Holds the process's current user interface and implements the headless one, which answers every
 * request at once without showing anything. Its progress window is reused until Close marks it,
 * and the next fetch then replaces it.
 */
#include "readers/UserInterface.h"

#include "events/ProgressAware.h"
#include "platform/SystemLog.h"

namespace {

class ContinuingSink : public ProgressAware {
public:
    bool ProgressUpdate(int64_t, int64_t, bool, const std::string&) override { return true; }
};

// Built on first use, so it is ready even for a call made during static initialisation. The
// reference lets Install replace the pointer, while callers holding the earlier interface keep it
// alive.
std::shared_ptr<UserInterface>& installedUserInterface() {
    static std::shared_ptr<UserInterface> ui = std::make_shared<HeadlessUserInterface>();
    return ui;
}

}  // namespace

std::shared_ptr<UserInterface> UserInterface::Installed() {
    return installedUserInterface();
}

void UserInterface::Install(std::shared_ptr<UserInterface> ui) {
    installedUserInterface() = ui ? std::move(ui) : std::make_shared<HeadlessUserInterface>();
}

class HeadlessUserInterface::Window : public ProgressWindow {
public:
    void Show() override {}
    void Hide() override {}
    // Only marks the window: its sink stays callable.
    void Close() override { closed = true; }
    std::shared_ptr<ProgressAware> ProgressSink() override { return mSink; }

    bool closed = false;

private:
    std::shared_ptr<ProgressAware> mSink = std::make_shared<ContinuingSink>();
};

std::shared_ptr<ProgressWindow> HeadlessUserInterface::FetchProgressWindow() {
    if (!mWindow || mWindow->closed) {
        mWindow = std::make_shared<Window>();
    }
    return mWindow;
}

void HeadlessUserInterface::MessageBox(const std::string& text) {
    SystemLog::DebugLog(text);
}

std::shared_ptr<FolderItem> HeadlessUserInterface::ChooseFile(const OpenFileRequest&) {
    return nullptr;
}
