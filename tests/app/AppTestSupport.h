#pragma once
// Shared pieces of the window tests: the one application object of the test program (made by a
// global test environment), a fixture that leaves no window, prompt or quit state behind, and a
// helper that answers modal windows as they come up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/SystemLog.h"

class QWidget;

// Each test starts with no window open, the message-box prompt installed, nothing logged to the
// real system log, and Exceptions' state as at program start. A test that leaves the application
// quit outside its event loop fails (every later modal window would return at once).
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Handles pending events, deferred deletions included.
    static void FlushEvents();
    // Makes `window` the front window; false when the platform would not.
    static bool Activate(QWidget* window);
    // Runs the application's own event loop (App::exec) until something ends it, at most five
    // seconds (a watchdog then ends it with 99); its exit code. Leaves no quit behind for the
    // loops of later tests.
    static int ExecApplication();

    RecordingLogSink mLog;

private:
    std::unique_ptr<ScopedLogOverride> mLogOverride;
};

// While it lives, hands each modal window of class W that comes up to `answer` (which must end
// it, e.g. by clicking a button) and counts them.
template <class W>
class ModalWindowAnswerer {
public:
    explicit ModalWindowAnswerer(std::function<void(W&)> answer) : mAnswer(std::move(answer)) {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
            // Windows live on the stack of the code that shows them, so one may reuse the last one's
            // address.
            if (window == nullptr || !window->isVisible() || window->property("answered").toBool()) {
                return;
            }
            window->setProperty("answered", true);
            ++mAnswered;
            mAnswer(*window);
        });
        mTimer.start();
    }
    ~ModalWindowAnswerer() { mTimer.stop(); }
    ModalWindowAnswerer(const ModalWindowAnswerer&) = delete;
    ModalWindowAnswerer& operator=(const ModalWindowAnswerer&) = delete;

    int Answered() const { return mAnswered; }

private:
    std::function<void(W&)> mAnswer;
    QTimer mTimer;
    int mAnswered = 0;
};

// Answers modal message boxes.
using ModalAnswerer = ModalWindowAnswerer<QMessageBox>;

// Clicks the box's button that has `caption` (the caption with its "&").
void ClickButton(QMessageBox& box, const QString& caption);
