#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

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
