#pragma once
// The library's user interface in Qt: the progress window (ProgressWin), modal message boxes and
// the open dialog through which the user locates a missing external file. The application
// object installs it for every load (UserInterface::Install).

#include <string>

#include "readers/UserInterface.h"

class QtUserInterface : public UserInterface {
public:
    // ProgressWin::Instance, seen through the library's ProgressWindow.
    std::shared_ptr<ProgressWindow> FetchProgressWindow() override;
    // The open progress window when it is the active window; nullptr otherwise.
    std::shared_ptr<ProgressWindow> FrontmostProgressWindow() override;
    void MessageBox(const std::string& text) override { ShowMessage(text); }
    // Qt's own open dialog (not the platform's), so that its buttons carry the request's
    // captions; it starts in the request's folder. nullptr when the user abandons it.
    std::shared_ptr<FolderItem> ChooseFile(const OpenFileRequest& request) override;

    // A modal message box with `text` as plain text and an OK button; the application's own
    // messages ("RBL save failed") use it too.
    static void ShowMessage(const std::string& text);
};
