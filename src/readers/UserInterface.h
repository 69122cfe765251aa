#pragma once
// What the library needs of a user interface while it loads a project: the progress window with
// its Stop button and progress sink, message boxes, and the open-file dialog through which the
// user locates a missing external file. The application implements it with real windows, tests
// with a scripted fake, and programs without a user interface use HeadlessUserInterface.
//
// One thread: every call comes from the thread that runs the load, and the user interface runs
// only inside these calls (the progress sink pumps pending events).

#include <memory>
#include <string>

class FolderItem;
class ProgressAware;

// The window that shows a load's progress. There is at most one; see
// UserInterface::FetchProgressWindow.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Ends the window for good: the next fetch creates a fresh one whose Stop state is cleared.
    // Must not raise (it runs while a failed load unwinds).
    virtual void Close() = 0;

    // The progress sink of a load (the window's "ProgressAwareCtrl1"), never nullptr. It answers
    // False from the moment the user pressed Stop; it pumps pending events at most every 50 ms.
    // The parse results hold it for one parse, so it must stay callable after Close.
    virtual std::shared_ptr<ProgressAware> ProgressSink() = 0;
};

// An open-file dialog that accepts any file.
struct OpenFileRequest {
    std::string title;
    std::string prompt;
    std::shared_ptr<FolderItem> initialFolder;  // nullptr: the platform's choice
    std::string actionCaption;                  // the button that takes the selected file
    std::string cancelCaption;                  // the button that abandons the dialog
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // The progress window that is open now, or, when none is, a new one that stays hidden until
    // shown (a load that shows no user interface still fetches it for its sink). Never nullptr.
    virtual std::shared_ptr<ProgressWindow> FetchProgressWindow() = 0;
    // The progress window when it is the application's frontmost window; nullptr when another
    // window, or none, is in front.
    virtual std::shared_ptr<ProgressWindow> FrontmostProgressWindow() = 0;

    // Shows the text in a modal message box and returns when the user has dismissed it.
    virtual void MessageBox(const std::string& text) = 0;

    // Shows the dialog modally: the file the user picked, nullptr when the user abandoned it.
    virtual std::shared_ptr<FolderItem> ChooseFile(const OpenFileRequest& request) = 0;

    // The user interface that loads use (HeadlessUserInterface until one is installed).
    static std::shared_ptr<UserInterface> Installed();
    // Installs `ui` for the loads that start from now on; nullptr reinstalls the headless one.
    static void Install(std::shared_ptr<UserInterface> ui);
};

// For programs without a user interface: a hidden progress window whose sink never asks to
// stop, message boxes written to the debug log, and every dialog answered as abandoned (so a
// load that would have to ask for a missing file ends with "Cancelled").
class HeadlessUserInterface : public UserInterface {
public:
    std::shared_ptr<ProgressWindow> FetchProgressWindow() override;
    std::shared_ptr<ProgressWindow> FrontmostProgressWindow() override { return nullptr; }
    void MessageBox(const std::string& text) override;
    std::shared_ptr<FolderItem> ChooseFile(const OpenFileRequest& request) override;

private:
    class Window;
    std::shared_ptr<Window> mWindow;  // the last window fetched, perhaps closed since
};
