/*
 * Connects Qt with the rest of the program: the constructor installs the prompt, the user
 * interface and the quit hook, and the destructor withdraws them once the windows are gone. Events
 * enter through notify, which catches what a handler throws and passes it to
 * HandleCurrentException, while event picks out both kinds of open-document request and sends them
 * to the main window. The static members reach the object through gApp.
 */
#include "app/App.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QPointer>
#include <QWidget>
#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "app/AboutWin.h"
#include "app/AppVersion.h"
#include "app/Guarded.h"
#include "app/MainMenuBar.h"
#include "app/MainWindow.h"
#include "app/MenuHandlers.h"
#include "app/MessageBoxPrompt.h"
#include "app/QtUserInterface.h"
#include "foundation/Exceptions.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

namespace {

App* gApp = nullptr;

// An open-document request queued by the program itself (documents named on the command line).
class OpenDocumentEvent : public QEvent {
public:
    // Registered once, on first use, and fixed from then on: event compares with this number
    // before its static_cast, so no other event class may use it.
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit OpenDocumentEvent(std::filesystem::path file) : QEvent(EventType()), File(std::move(file)) {}
    const std::filesystem::path File;
};

std::string demangled(const char* name) {
    int status = 0;
    // The demangler allocates its text with malloc, so it is copied into the string before the
    // free. For a name it cannot read it returns null, and the raw name is used.
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return text;
}

// Rethrows the exception in flight to learn its type, so it must run inside a catch block; with
// none in flight, the throw would terminate the program. A std::runtime_error holding "disk full"
// gives "std::runtime_error: disk full", and a thrown int gives "int".
NativeException describeCurrent() {
    try {
        throw;
    } catch (const std::exception& error) {
        const std::string type = demangled(typeid(error).name());
        const std::string what = error.what();
        return NativeException(what.empty() || what == type ? type : type + ": " + what);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return NativeException(type != nullptr ? demangled(type->name()) : "unknown exception");
    }
}

}  // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    if (gApp != nullptr) {
        throw RuntimeException("There is already an application object");
    }
    gApp = this;
    setApplicationName(AppVersion::ProductName);
    setApplicationVersion(AppVersion::ShortVersion);
    setDesktopFileName("rblocalizer");

    Exceptions::SetPrompt(std::make_shared<MessageBoxPrompt>());
    UserInterface::Install(std::make_shared<QtUserInterface>());
    Exceptions::SetQuitHook([](int exitCode) { QCoreApplication::exit(exitCode); });
    MenuHandlers::Add(this, "HelpAbout", [this] { return HelpAbout_Action(); });
    // Queued, because the event loop is not running yet. Documents posted after construction line
    // up behind it, so Event_Open comes first.
    QMetaObject::invokeMethod(this, Guarded([this] { Event_Open(); }), Qt::QueuedConnection);
}

App::~App() {
    MainMenuBar::Release();
    // Widgets must go before the QApplication base is destroyed. The prompt and gApp are still in
    // place here, so an exception from an event sent during the teardown can be reported.
    deleteRemainingWindows();
    Exceptions::SetQuitHook({});
    UserInterface::Install(nullptr);
    Exceptions::SetPrompt(nullptr);
    gApp = nullptr;
}

App* App::Instance() { return gApp; }

std::string App::ShortVersion() const { return applicationVersion().toStdString(); }

void App::PostOpenDocument(const std::filesystem::path& file) {
    QCoreApplication::postEvent(this, new OpenDocumentEvent(file));
}

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

void App::HandleCurrentException() {
    auto report = [](const RuntimeException& error) {
        if (gApp != nullptr) {
            gApp->Event_UnhandledException(error);
        } else {
            Exceptions::HandleUnhandledException(error);
        }
    };
    // The inner try rethrows to sort the exception by family; the outer one catches what the
    // report itself throws. In its last handler describeCurrent therefore describes that newer
    // exception, not the one being reported.
    try {
        try {
            throw;
        } catch (const RuntimeException& error) {
            report(error);
        } catch (...) {
            report(describeCurrent());
        }
    } catch (const EndException&) {
        // The program is ending: end the event loop rather than unwind through it.
        QCoreApplication::exit(0);
    } catch (...) {
        // The report itself failed in a way it does not handle; nothing may leave here.
        SystemLog::Log(SystemLog::LogLevelError, "Exc again!. " + describeCurrent().Message());
    }
}


bool App::event(QEvent* event) {
    if (event->type() == OpenDocumentEvent::EventType()) {
        const std::filesystem::path file = static_cast<OpenDocumentEvent*>(event)->File;
        RunGuarded([this, &file] { Event_OpenDocument(FolderItem::FromPath(file)); });
        return true;
    }
    if (event->type() == QEvent::FileOpen) {
        const std::string file = QFile::encodeName(static_cast<QFileOpenEvent*>(event)->file()).toStdString();
        RunGuarded([this, &file] { Event_OpenDocument(FolderItem::FromPath(file)); });
        return true;
    }
    return QApplication::event(event);
}

void App::Event_Open() { setQuitOnLastWindowClosed(true); }

void App::Event_OpenDocument(const std::shared_ptr<FolderItem>& file) { MainWindow::Instance()->OpenFile(file); }

bool App::Event_UnhandledException(const RuntimeException& error) { return Exceptions::HandleUnhandledException(error); }

bool App::HelpAbout_Action() {
    AboutWin* about = AboutWin::Instance();
    about->show();
    about->raise();
    about->activateWindow();
    return true;
}

void App::deleteRemainingWindows() {
    // Deleting one window can delete others, so the loop walks a copied list whose QPointers turn
    // null for those already gone. Windows with a parent are left to that parent.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : topLevelWidgets()) {
        windows.append(window);
    }
    for (const QPointer<QWidget>& window : windows) {
        if (window && window->parentWidget() == nullptr) {
            delete window.data();
        }
    }
}
