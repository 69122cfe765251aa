#include <gtest/gtest.h>

#include <QLabel>

#include "AppTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/AboutWin.h"
#include "app/App.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "foundation/FileTypes.h"
#include "support/TemporaryFolder.h"

namespace {

class StartupTest : public AppTest {};

TEST_F(StartupTest, RegistersTranslationProjectAndGeneralFileTypes) {
    Startup::RegisterFileTypes();
    Startup::RegisterFileTypes();  // once is what counts; a second call changes nothing
    for (const char* name : {"Wendle File", "KeltoMain", "KeltoItem", "RBclass", "RBview", "RBmenu", "RBtemp",
                             "special/any", "special/folder", "special/disk", "special/alias"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(FileTypeRegistry::Find(name), nullptr);
    }
}

// With only the About window open, a document brings up a new main window; later documents go
// to that same window, in the order they were posted.
TEST_F(StartupTest, OpenDocumentRequestsGoToTheOneMainWindowInOrder) {
    AboutWin::Instance();
    ASSERT_EQ(MainWindow::Current(), nullptr);

    TemporaryFolder folder;
    App::Instance()->PostOpenDocument(folder.Write("first.rbp", MainWindowTesting::GreetingProject()));
    App::Instance()->PostOpenDocument(folder.Write("second.rbp", MainWindowTesting::GreetingProject()));
    FlushEvents();
    FlushEvents();  // the second request arrives during the first load and waits for its end

    MainWindow* main = MainWindow::Current();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->findChild<QLabel*>("fileTxt")->text(), "second.rbp");
    EXPECT_NE(AboutWin::Current(), nullptr);
}

}  // namespace
