#pragma once
// The application object: the program's one QApplication. It turns Qt's events into the system's:
// the start (quit when the last window closes), open-document requests (for the main window),
// exceptions that leave an event handler (for Exceptions::HandleUnhandledException) and the
// Help > About command.

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/RuntimeException.h"

class FolderItem;

// A C++ exception of another family than RuntimeException, as the unhandled-error report shows it:
// its message names the original type and what() ("std::bad_alloc").
class NativeException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class App : public QApplication {
    Q_OBJECT

public:
    // Becomes the application object: puts the system's questions into message boxes and its quit
    // requests into Qt's event loop (Exceptions), installs the HelpAbout handler, and queues
    // Event_Open for the first turn of the event loop. Only one may exist at a time.
    App(int& argc, char** argv);
    // Deletes the windows still open, while Qt still stands, and gives the questions back to the
    // headless prompt.
    ~App() override;

    // The application object; nullptr when none exists.
    static App* Instance();

    // The application's short version text ("0.1.0").
    std::string ShortVersion() const;

    // Queues an open-document request for `file`. Requests are handled on the event loop, in the
    // order in which they were queued, like the operating system's own (QFileOpenEvent).
    void PostOpenDocument(const std::filesystem::path& file);

    // Every event goes through here. An exception that leaves an event handler or a slot ends
    // here at the latest (see Guarded.h), in Event_UnhandledException, and never crosses Qt's
    // event loop; the event then counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;

    // Reports the exception being handled: call it only inside a catch block. A RuntimeException
    // goes to Event_UnhandledException as it is, any other as a NativeException naming its type;
    // without an application object it goes to Exceptions::HandleUnhandledException. An
    // EndException that the report raises ends the event loop; nothing leaves this function.
    static void HandleCurrentException();

    // The framework's Open event: the application quits when its last window closes.
    void Event_Open();
    // Loads `file` into the main window, creating one when none is open; no test of the file is
    // made here.
    void Event_OpenDocument(const std::shared_ptr<FolderItem>& file);
    // Reports an exception that reached the event loop; true (handled) on every return.
    bool Event_UnhandledException(const RuntimeException& error);
    // Help > About: brings up the one About window.
    bool HelpAbout_Action();

protected:
    bool event(QEvent* event) override;

private:
    void deleteRemainingWindows();
};
