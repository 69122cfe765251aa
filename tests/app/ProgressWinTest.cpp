#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/ProgressWin.h"
#include "app/QtUserInterface.h"
#include "core/KeltoException.h"
#include "platform/Clock.h"
#include "platform/FolderItem.h"
#include "readers/KeltoFileLocator.h"
#include "support/TemporaryFolder.h"

namespace {

// Counts the events posted to it that have been delivered: a posted event arrives only when
// someone pumps.
class PumpProbe : public QObject {
public:
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    int Delivered() const { return mDelivered; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++mDelivered;
            return true;
        }
        return QObject::event(event);
    }

private:
    int mDelivered = 0;
};

class ProgressWinTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        mClock.SetMicroseconds(1'000'000);
        mWindow = ProgressWin::Instance();
        mBar = mWindow->findChild<QProgressBar*>("ProgressBar1");
        mStop = mWindow->findChild<QPushButton*>("PushButton1");
        ASSERT_NE(mBar, nullptr);
        ASSERT_NE(mStop, nullptr);
    }
    void TearDown() override {
        if (ProgressWin* open = ProgressWin::Current()) open->Close();
        AppTest::TearDown();
    }

    // One report, with a probe event posted before it; whether the report pumped it.
    bool Report(int64_t current, int64_t total, bool notMainFile, bool& pumped) {
        const int before = mProbe.Delivered();
        mProbe.Post();
        const bool goOn = mWindow->ProgressAwareCtrl1()->ProgressUpdate(current, total, notMainFile, "Module");
        pumped = mProbe.Delivered() > before;
        FlushEvents();  // the probe event, when the report left it
        return goOn;
    }

    ManualClockSource mClock;
    ScopedClockOverride mClockOverride{mClock};
    PumpProbe mProbe;
    ProgressWin* mWindow = nullptr;
    QProgressBar* mBar = nullptr;
    QPushButton* mStop = nullptr;
};

TEST_F(ProgressWinTest, IsBuiltHiddenWithItsBarAndStopButton) {
    EXPECT_FALSE(mWindow->isVisible());
    EXPECT_EQ(mWindow->windowTitle(), "Kelto Tool Progress");
    EXPECT_EQ(mWindow->size(), QSize(327, 67));
    EXPECT_EQ(mWindow->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(mStop->text(), "Stop");
    EXPECT_EQ(mStop->geometry(), QRect(244, 24, 72, 20));
    EXPECT_EQ(mBar->geometry(), QRect(11, 25, 221, 20));
    EXPECT_EQ(mBar->maximum(), 100);
    EXPECT_EQ(mBar->value(), 0);
    EXPECT_EQ(ProgressWin::Instance(), mWindow);
}

// The throttle: the first report updates and pumps; one within the interval changes nothing;
// an external file's report pumps once due but leaves the bar; a Stop pressed during a pump
// answers that very report, and every later one, throttled or not.
TEST_F(ProgressWinTest, ReportsAreThrottledAndStopAnswersAtOnce) {
    bool pumped = false;
    EXPECT_TRUE(Report(10, 200, false, pumped));
    EXPECT_TRUE(pumped);
    EXPECT_EQ(mBar->maximum(), 200);
    EXPECT_EQ(mBar->value(), 10);

    mClock.AdvanceMicroseconds(49'999);
    EXPECT_TRUE(Report(50, 300, false, pumped));
    EXPECT_FALSE(pumped);
    EXPECT_EQ(mBar->maximum(), 200);
    EXPECT_EQ(mBar->value(), 10);

    mClock.AdvanceMicroseconds(2);
    EXPECT_TRUE(Report(70, 400, true, pumped));
    EXPECT_TRUE(pumped);
    EXPECT_EQ(mBar->maximum(), 200);
    EXPECT_EQ(mBar->value(), 10);

    mClock.AdvanceMicroseconds(50'001);
    QMetaObject::invokeMethod(mStop, "click", Qt::QueuedConnection);
    EXPECT_FALSE(Report(100, 200, false, pumped));
    EXPECT_TRUE(pumped);
    EXPECT_EQ(mBar->value(), 100);

    EXPECT_FALSE(Report(110, 200, false, pumped));
    EXPECT_FALSE(pumped);
    mStop->click();  // again: nothing changes
    mClock.AdvanceMicroseconds(50'001);
    EXPECT_FALSE(Report(120, 200, true, pumped));
}

// Totals of 0 (the text reader), a negative position (the end) and overshoots are shown, not
// refused.
TEST_F(ProgressWinTest, UnusualPositionsFillTheBar) {
    struct Case {
        int64_t current, total;
        int maximum, value;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{-1, 0, 0, 0}, Case{-1, 500, 500, 500}, Case{900, 500, 500, 500},
                          Case{int64_t{1} << 40, int64_t{1} << 41, 2147483647, 2147483647}}) {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.total);
        mClock.AdvanceMicroseconds(100'000);
        bool pumped = false;
        EXPECT_TRUE(Report(c.current, c.total, false, pumped));
        EXPECT_EQ(mBar->maximum(), c.maximum);
        EXPECT_EQ(mBar->value(), c.value);
    }
}

// A closed window is gone: the next load gets a fresh one (bar at 0 of 100, not stopped), and
// the old sink, still held by a parse, asks to stop.
TEST_F(ProgressWinTest, ClosingEndsTheWindowAndTheNextOneStartsAfresh) {
    bool pumped = false;
    mStop->click();
    Report(30, 60, false, pumped);
    const std::shared_ptr<ProgressAwareCtrl> oldSink = mWindow->ProgressAwareCtrl1();

    mWindow->Close();
    EXPECT_EQ(ProgressWin::Current(), nullptr);
    FlushEvents();
    EXPECT_FALSE(oldSink->ProgressUpdate(1, 2, false, ""));

    mWindow = ProgressWin::Instance();
    mBar = mWindow->findChild<QProgressBar*>("ProgressBar1");
    EXPECT_EQ(mBar->maximum(), 100);
    EXPECT_EQ(mBar->value(), 0);
    EXPECT_TRUE(Report(1, 2, false, pumped));
    EXPECT_TRUE(pumped);
}

TEST_F(ProgressWinTest, TheUserCannotCloseTheShownWindow) {
    mWindow->show();
    EXPECT_FALSE(mWindow->close());
    EXPECT_TRUE(mWindow->isVisible());
    EXPECT_EQ(ProgressWin::Current(), mWindow);
}

TEST(ProgressAwareCtrlTest, WithoutHandlerEveryReportAsksToStop) {
    ProgressAwareCtrl control;
    EXPECT_FALSE(control.ProgressUpdate(0, 10, false, ""));
    control.SetProgressUpdateHandler([](int64_t current, int64_t, bool, const std::string&) { return current < 5; });
    EXPECT_TRUE(control.ProgressUpdate(4, 10, false, ""));
    EXPECT_FALSE(control.ProgressUpdate(5, 10, false, ""));
}

// The locate dialog of a missing external item: titled after the item, "Choose" and "Abort",
// with the progress window hidden meanwhile when it is in front, and shown again after.
class LocateDialogTest : public ProgressWinTest {};

TEST_F(LocateDialogTest, HidesTheFrontProgressWindowAndOffersChooseAndAbort) {
    TemporaryFolder folder;
    const auto module = folder.Write("Module.rbo", "module");
    auto ui = std::make_shared<QtUserInterface>();
    const auto progress = ui->FetchProgressWindow();
    progress->Show();
    ASSERT_TRUE(Activate(mWindow));
    EXPECT_NE(ui->FrontmostProgressWindow(), nullptr);

    bool hiddenMeanwhile = false;
    QStringList captions;
    QString title;
    bool choose = true;
    MainWindowTesting::FileDialogAnswerer answerer([&](QFileDialog& dialog) {
        hiddenMeanwhile = !mWindow->isVisible();
        title = dialog.windowTitle();
        captions.clear();
        for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons()) captions << button->text();
        if (choose) {
            MainWindowTesting::FileDialogAnswerer::AcceptWith(dialog, module);
        } else {
            dialog.reject();
        }
    });

    KeltoFileLocator locator(FolderItem::FromPath(folder.Path() / "elsewhere"), false, false, "", ui);
    const auto found = locator.LocateMissingFile("Missing.rbo", "Module");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->NativePath(), module);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_EQ(title.toStdString(), "Locate 'Module'");
    EXPECT_TRUE(captions.contains("Choose")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Abort")) << captions.join(", ").toStdString();
    EXPECT_TRUE(mWindow->isVisible());

    choose = false;
    try {
        locator.LocateMissingFile("Other.rbo", "Other");
        ADD_FAILURE() << "Abort should cancel";
    } catch (const KeltoException& error) {
        EXPECT_EQ(error.Message(), "Cancelled");
    }
    EXPECT_TRUE(mWindow->isVisible());
    EXPECT_EQ(answerer.Answered(), 2);
    progress->Close();
}

// Another window in front: the progress window stays as it is.
TEST_F(LocateDialogTest, LeavesTheProgressWindowAloneWhenAnotherWindowIsInFront) {
    auto ui = std::make_shared<QtUserInterface>();
    ui->FetchProgressWindow()->Show();
    QWidget other;
    ASSERT_TRUE(Activate(&other));
    EXPECT_EQ(ui->FrontmostProgressWindow(), nullptr);
}

}  // namespace
