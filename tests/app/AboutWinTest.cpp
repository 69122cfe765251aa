/*
 * Checks the About window through its real widgets: that it exists once at a time, what it shows,
 * how it closes, and how AdjustControls resizes low buttons. The tests compare AboutWin::Current,
 * which is null when no window is open, with the window that Instance or the menu command gives.
 * Closing takes full effect only once events are flushed, so FlushEvents comes before the checks
 * that follow a close.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/AboutWin.h"
#include "app/AppVersion.h"
#include "app/MenuHandlers.h"

namespace {

class AboutWinTest : public AppTest {};

// Counts only visible windows, so one that is hidden but not yet destroyed does not add to the
// result.
int aboutWindowsOpen() {
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        open += qobject_cast<AboutWin*>(window) != nullptr && window->isVisible() ? 1 : 0;
    }
    return open;
}

TEST_F(AboutWinTest, HelpAboutTwiceGivesOneWindow) {
    ASSERT_TRUE(MenuHandlers::Dispatch("HelpAbout"));
    AboutWin* first = AboutWin::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());

    ASSERT_TRUE(MenuHandlers::Dispatch("HelpAbout"));
    // Lets posted events and deferred deletions run, so that a late effect of the second command
    // would show in the checks below.
    FlushEvents();
    EXPECT_EQ(AboutWin::Current(), first);
    EXPECT_EQ(aboutWindowsOpen(), 1);
}

TEST_F(AboutWinTest, ShowsProductForRealbasicAndVersion) {
    AboutWin* about = AboutWin::Instance();
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(257, 248));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());  // not resizable

    struct Line {
        const char* name;
        QString text;
        int top;
    };
    const Line lines[] = {{"StaticText5", AppVersion::ProductName, 14},
                          {"StaticText1", "for REALbasic", 38},
                          {"StaticText4", QString("version ") + AppVersion::ShortVersion, 62}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        const auto* label = about->findChild<QLabel*>(line.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), line.text);
        EXPECT_EQ(label->geometry(), QRect(20, line.top, 217, 20));
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
    }
    const QFont productFont = about->findChild<QLabel*>("StaticText5")->font();
    EXPECT_TRUE(productFont.bold());
    EXPECT_TRUE(productFont.underline());

    const auto* close = about->findChild<QPushButton*>("PushButton1");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_EQ(close->geometry(), QRect(157, 212, 80, 20));
    EXPECT_TRUE(close->isDefault());
    const auto* moreInfo = about->findChild<QPushButton*>("PushButton2");
    ASSERT_NE(moreInfo, nullptr);
    EXPECT_EQ(moreInfo->text(), "More Info");
    EXPECT_FALSE(moreInfo->isVisible());
}

TEST_F(AboutWinTest, CloseAndEscapeEndTheWindowAndTheNextOneIsNew) {
    AboutWin* about = AboutWin::Instance();
    QTest::mouseClick(about->findChild<QPushButton*>("PushButton1"), Qt::LeftButton);
    FlushEvents();
    EXPECT_EQ(AboutWin::Current(), nullptr);

    about = AboutWin::Instance();
    // The key press is meant for the active window, so the test stops here if activation fails.
    ASSERT_TRUE(Activate(about));
    QTest::keyClick(about, Qt::Key_Escape);
    FlushEvents();
    EXPECT_EQ(AboutWin::Current(), nullptr);

    EXPECT_NE(AboutWin::Instance(), nullptr);
    EXPECT_EQ(aboutWindowsOpen(), 1);
}

TEST_F(AboutWinTest, AdjustControlsRaisesLowPushButtonsAboutTheirMiddle) {
    struct Case {
        int height;
        int expectedTop;
        int expectedHeight;
    };
    // The top moves up by half the missing height, rounded down: height 16 lacks 4 and moves 2, to
    // 98; 17 lacks 3 and moves 1, to 99; 19 lacks 1 and stays at 100. From 20 up nothing changes.
    const Case cases[] = {{16, 98, 20}, {17, 99, 20}, {18, 99, 20}, {19, 100, 20}, {20, 100, 20}, {25, 100, 25}};
    QWidget window;
    std::vector<QPushButton*> buttons;
    for (const Case& c : cases) {
        auto* button = new QPushButton("b", &window);
        button->setGeometry(10, 100, 60, c.height);
        buttons.push_back(button);
    }
    // Lower than the buttons, yet expected to keep its geometry, as the adjustment is for push
    // buttons only.
    auto* label = new QLabel("low text", &window);
    label->setGeometry(10, 100, 60, 12);

    AboutWin::AdjustControls(&window);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].height);
        EXPECT_EQ(buttons[i]->geometry(), QRect(10, cases[i].expectedTop, 60, cases[i].expectedHeight));
    }
    EXPECT_EQ(label->geometry(), QRect(10, 100, 60, 12));
}

}  // namespace
