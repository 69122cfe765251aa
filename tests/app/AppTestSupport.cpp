#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "app/AboutWin.h"
#include "app/App.h"
#include "app/MainWindow.h"
#include "app/MessageBoxPrompt.h"
#include "foundation/Exceptions.h"

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_app";
        static char* argv[] = {name, nullptr};
        mApp = std::make_unique<App>(argc, argv);
    }
    void TearDown() override { mApp.reset(); }

private:
    std::unique_ptr<App> mApp;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Whether a nested event loop, a modal window's, runs. Once the application has been quit outside
// its own loop, every nested loop returns at once, until the next App::exec clears the quit.
bool nestedLoopsRun() {
    QEventLoop loop;
    bool ran = false;
    QTimer::singleShot(0, &loop, [&] {
        ran = true;
        loop.quit();
    });
    loop.exec();
    return ran;
}

}  // namespace

void AppTest::SetUp() {
    mLogOverride = std::make_unique<ScopedLogOverride>(mLog);
    Exceptions::ResetState();
    FlushEvents();
}

void AppTest::TearDown() {
    if (AboutWin* about = AboutWin::Current()) {
        about->close();
    }
    if (MainWindow* main = MainWindow::Current()) {
        main->close();
    }
    FlushEvents();
    if (!nestedLoopsRun()) {
        ADD_FAILURE() << "the application was quit outside its event loop: later modal windows would not run";
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();  // clears the quit, so that the tests after this one still run
    }
    Exceptions::SetPrompt(std::make_shared<MessageBoxPrompt>());
    Exceptions::ResetState();
    mLogOverride.reset();
}

void AppTest::FlushEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool AppTest::Activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 2000);
}

int AppTest::ExecApplication() {
    QObject watchdog;  // ends with the loop, so that its exit cannot hit a later one
    QTimer::singleShot(5000, &watchdog, [] { QCoreApplication::exit(99); });
    const int exitCode = QCoreApplication::exec();
    // A quit closes the open windows, and as the last one closes the application posts a quit of
    // its own (it quits when its last window closes). Delivered after the loop, that quit would
    // stay in force for every later loop.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    return exitCode;
}

void ClickButton(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == caption) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    box.reject();
}
