/*
 * Compares the built menu bar with a table of expected menus, then follows commands from an item
 * to the code that serves them. A command is offered to the front window first and to the
 * application if the window does not serve it, so the tests that depend on this activate a window
 * before they trigger or dispatch. Closed windows are deleted later, which is why events are
 * flushed before asking whether one still exists.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include "AppTestSupport.h"
#include "app/AboutWin.h"
#include "app/MainMenuBar.h"
#include "app/MainWindow.h"
#include "app/MenuHandlers.h"

namespace {

// One row of the table. autoEnable is compared with the item's enabled state in a newly built bar.
struct ExpectedItem {
    const char* name;
    const char* caption;  // "-" for a separator
    QKeySequence shortcut;
    bool autoEnable;
    QAction::MenuRole role;
};

struct ExpectedMenu {
    const char* name;
    const char* caption;
    std::vector<ExpectedItem> items;
};

// Equals the shortcut of an action that has none, separators included.
const QKeySequence None;

// In menu order, which is checked too. Qt::CTRL means the Command key on macOS, so one table
// serves each platform.
const std::vector<ExpectedMenu> TheBar = {
    {"FileMenu", "&File",
     {{"FileOpen", "Open...", QKeySequence(Qt::CTRL | Qt::Key_O), true, QAction::NoRole},
      {"FileClose", "&Close", QKeySequence(Qt::CTRL | Qt::Key_W), true, QAction::NoRole},
      {"UntitledSeparator", "-", None, true, QAction::NoRole},
      {"FileSave", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), true, QAction::NoRole},
      {"FileQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), true, QAction::QuitRole}}},
    {"EditMenu", "&Edit",
     {{"EditCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), true, QAction::NoRole},
      {"EditCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), true, QAction::NoRole},
      {"EditPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), true, QAction::NoRole},
      {"EditClear", "&Delete", None, true, QAction::NoRole},
      {"UntitledSeparator0", "-", None, true, QAction::NoRole},
      {"EditSelectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A), false, QAction::NoRole}}},
    {"HelpMenu", "Help", {{"HelpAbout", "About", None, true, QAction::ApplicationSpecificRole}}},
};

class MainMenuBarTest : public AppTest {};

TEST_F(MainMenuBarTest, BuiltBarHoldsTheMenusAndItemsInOrder) {
    QWidget host;
    QMenuBar* bar = MainMenuBar::Instance().NewMenuBar(&host);
    const QList<QAction*> menus = bar->actions();
    // Has to stop the test on a mismatch, because the loop indexes the menus by the table's size;
    // the items below are guarded in the same way.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(TheBar.size()));
    for (size_t m = 0; m < TheBar.size(); ++m) {
        const ExpectedMenu& expected = TheBar[m];
        SCOPED_TRACE(expected.name);
        QAction* menuAction = menus[static_cast<qsizetype>(m)];
        EXPECT_EQ(menuAction->objectName(), expected.name);
        EXPECT_EQ(menuAction->text(), expected.caption);
        EXPECT_TRUE(menuAction->isEnabled());
        ASSERT_NE(menuAction->menu(), nullptr);
        const QList<QAction*> items = menuAction->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.items.size()));
        for (size_t i = 0; i < expected.items.size(); ++i) {
            const ExpectedItem& item = expected.items[i];
            SCOPED_TRACE(item.name);
            const QAction* action = items[static_cast<qsizetype>(i)];
            EXPECT_EQ(action->objectName(), item.name);
            EXPECT_EQ(action->isSeparator(), std::string_view(item.caption) == "-");
            // The "-" is the table's own mark for a separator, not a text the action must have.
            if (!action->isSeparator()) {
                EXPECT_EQ(action->text(), item.caption);
            }
            EXPECT_EQ(action->shortcut(), item.shortcut);
            EXPECT_EQ(action->isEnabled(), item.autoEnable);
            EXPECT_EQ(action->menuRole(), item.role);
        }
    }
}

TEST_F(MainMenuBarTest, OneInstanceWhoseMenusAreBuiltOnce) {
    MainMenuBar& first = MainMenuBar::Instance();
    // Kept as pointers: a second build would give other menu objects, even with the same contents.
    const std::vector<QMenu*> menus = first.Menus();
    EXPECT_EQ(&MainMenuBar::Instance(), &first);
    EXPECT_EQ(MainMenuBar::Instance().Menus(), menus);
    EXPECT_EQ(first.Item("FileClose"), first.Item("FileClose"));
    EXPECT_EQ(first.Item("NoSuchItem"), nullptr);
}

TEST_F(MainMenuBarTest, ShortcutNotationUsesThePlatformCommandKey) {
    EXPECT_EQ(MainMenuBar::Shortcut("Cmd+O"), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(MainMenuBar::Shortcut(""), QKeySequence());
}

TEST_F(MainMenuBarTest, ItemsWithoutHandlersRunNothing) {
    for (const char* name : {"FileSave", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        SCOPED_TRACE(name);
        // False means that no handler took the command, neither a window's nor the application's.
        EXPECT_FALSE(MenuHandlers::Dispatch(name));
    }
}

TEST_F(MainMenuBarTest, FileCloseGoesToTheFrontWindowOnly) {
    MainWindow* main = MainWindow::Instance();
    AboutWin* about = AboutWin::Instance();
    ASSERT_TRUE(Activate(about));

    // With the about window in front, the main window must not receive the command as well.
    MainMenuBar::Instance().Item("FileClose")->trigger();
    FlushEvents();
    EXPECT_EQ(AboutWin::Current(), nullptr);
    // Stops the test here if the main window is gone, since the next lines use the pointer.
    ASSERT_EQ(MainWindow::Current(), main);
    EXPECT_TRUE(main->isVisible());

    // Which window comes to the front after a close is up to the platform, so the main window is
    // activated explicitly.
    ASSERT_TRUE(Activate(main));
    MainMenuBar::Instance().Item("FileClose")->trigger();
    FlushEvents();
    EXPECT_EQ(MainWindow::Current(), nullptr);
}

TEST_F(MainMenuBarTest, FileCloseShortcutReachesTheAboutWindowThatShowsNoBar) {
    AboutWin* about = AboutWin::Instance();
    ASSERT_TRUE(Activate(about));
    // Sent to the about window itself, so the shortcut has to work there without a visible menu
    // bar.
    QTest::keyClick(about, Qt::Key_W, Qt::ControlModifier);
    FlushEvents();
    EXPECT_EQ(AboutWin::Current(), nullptr);
}

TEST_F(MainMenuBarTest, CommandNotServedByTheFrontWindowGoesToTheApplication) {
    QWidget front;
    ASSERT_TRUE(Activate(&front));
    int windowCalls = 0;
    auto appCalls = std::make_shared<int>(0);  // the application's handler outlives the test
    // Returning false says "not served", which passes the command on to the application.
    MenuHandlers::Add(&front, "TestItem", [&] { ++windowCalls; return false; });
    MenuHandlers::Add(QCoreApplication::instance(), "TestItem", [appCalls] { ++*appCalls; return true; });

    EXPECT_TRUE(MenuHandlers::Dispatch("TestItem"));
    EXPECT_EQ(windowCalls, 1);
    EXPECT_EQ(*appCalls, 1);

    // This handler answers true, so the command ends at the window: windowCalls goes from 1 to 2
    // and the application's count stays at 1.
    MenuHandlers::Add(&front, "TestItem", [&] { ++windowCalls; return true; });
    EXPECT_TRUE(MenuHandlers::Dispatch("TestItem"));
    EXPECT_EQ(windowCalls, 2);
    EXPECT_EQ(*appCalls, 1);
}

}  // namespace
