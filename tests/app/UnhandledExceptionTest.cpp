/*
 * Checks that an exception escaping an event handler becomes a prompt and that the answer decides
 * whether the application goes on. A scripted prompt takes the place of the real one; a test
 * queues its answers first, then triggers the failure by a click or a zero timer and reads the
 * recorded requests. Guarded slots and an unguarded one are both covered.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/Guarded.h"
#include "foundation/Exceptions.h"
#include "support/ScriptedPrompt.h"

namespace {

class UnhandledExceptionTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The member initialiser has run before SetUp, so a fresh prompt without answers or
        // requests is handed over for each test.
        Exceptions::SetPrompt(mPrompt);
    }
    std::shared_ptr<ScriptedPrompt> mPrompt = std::make_shared<ScriptedPrompt>();
};

TEST_F(UnhandledExceptionTest, ThrowingSlotIsReportedAndTheApplicationKeepsRunning) {
    QPushButton button("Throw");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, Guarded([&] {
                         ++clicks;
                         throw OutOfBoundsException("index 7");
                     }));
    button.show();
    mPrompt->Answer(PromptAnswer::Cancel);  // "&Ignore"
    // One answer is queued per expected report: two clicks, so two answers.
    mPrompt->Answer(PromptAnswer::Cancel);

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(mPrompt->Requests().size(), 1u);
    const PromptRequest& report = mPrompt->Requests()[0];
    EXPECT_EQ(report.message, "Internal Error (exception)");
    // Only the start of the explanation is fixed; text after the exception's name and message may
    // vary.
    EXPECT_TRUE(report.explanation.starts_with("OutOfBounds (index 7)")) << report.explanation;
    EXPECT_EQ(report.action.caption, "&Quit");
    EXPECT_EQ(report.cancel.caption, "&Ignore");

    // Still running: events are delivered and the same slot can fail again.
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    QTest::qWait(20);
    EXPECT_TRUE(timerFired);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(mPrompt->Requests().size(), 2u);
}

// A handler without its guard: the application object's notify still catches it.
TEST_F(UnhandledExceptionTest, ForeignExceptionReachingNotifyIsReportedWithItsType) {
    mPrompt->Answer(PromptAnswer::Cancel);
    QTimer::singleShot(0, [] { throw std::runtime_error("disk on fire"); });
    // The zero timer fires only once events are processed, so the throw happens inside this wait.
    QTest::qWait(20);
    ASSERT_EQ(mPrompt->Requests().size(), 1u);
    EXPECT_TRUE(mPrompt->Requests()[0].explanation.starts_with("Native (std::runtime_error: disk on fire)"))
        << mPrompt->Requests()[0].explanation;
}

// The application's own event loop, since a quit leaves nested loops refusing to run until the
// next App::exec.
TEST_F(UnhandledExceptionTest, QuitInTheReportEndsTheEventLoop) {
    mPrompt->Answer(PromptAnswer::Action);  // "&Quit"
    QTimer::singleShot(0, Guarded([] { throw IOException("write failed"); }));
    EXPECT_EQ(ExecApplication(), 0);
    EXPECT_EQ(mPrompt->Requests().size(), 1u);
}

}  // namespace
