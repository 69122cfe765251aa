#pragma once
// Shared pieces of the window tests: the one application object of the test program (made by a
// global test environment), a fixture that leaves no window, prompt or quit state behind, and a
// helper that answers modal message boxes as they come up.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/SystemLog.h"

class QWidget;

// Each test starts with no window open, the message-box prompt installed, nothing logged to the
// real system log, and Exceptions' state as at program start.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Handles pending events, deferred deletions included.
    static void FlushEvents();
    // Makes `window` the front window; false when the platform would not.
    static bool Activate(QWidget* window);

    RecordingLogSink mLog;

private:
    std::unique_ptr<ScopedLogOverride> mLogOverride;
};

// While it lives, answers each modal message box that comes up with `answer` (which must close
// it, e.g. by clicking a button) and counts them.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QMessageBox&)> answer);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    int Answered() const { return mAnswered; }

private:
    std::function<void(QMessageBox&)> mAnswer;
    QTimer mTimer;
    int mAnswered = 0;
};

// Clicks the box's button that has `caption` (the caption with its "&").
void ClickButton(QMessageBox& box, const QString& caption);
