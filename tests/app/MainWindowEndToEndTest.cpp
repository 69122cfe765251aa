// The whole road in the real window: a dropped binary project, languages chosen by row tag, the
// translation file written through the save dialog and read back with the translation reader.
//
// With KELTO_SCREENSHOT set to a file path, the loaded window is also saved there as a PNG
// (scripts/screenshot.sh runs this test under Xvfb for the README's picture).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/MainWindow.h"
#include "platform/FolderItem.h"
#include "support/TemporaryFolder.h"
#include "translation/WendleTranslationGroup.h"

namespace {

using namespace MainWindowTesting;

// Returns nothing because ASSERT needs a void function; a failure ends the saving, not the calling
// test.
void saveScreenshot(QWidget& window, const char* path) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);  // let the window paint itself
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb") {
        const QRect frame = window.frameGeometry();
        // Window 0 is the whole screen, cut to the frame, so the title bar drawn by the window
        // manager is in the picture. grab() below renders the widget without it.
        shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        shot = window.grab();
    }
    ASSERT_TRUE(shot.save(path, "PNG")) << path;
}

class MainWindowEndToEndTest : public AppTest {};

TEST_F(MainWindowEndToEndTest, DroppedProjectBecomesATranslationFile) {
    TemporaryFolder folder;
    ScopedWorkingDirectory workingDirectory(folder.Path());
    // In each inner entry the second number is the language tag chosen by row below; the first
    // comes back as the first field of the written entries.
    const auto project = folder.Write(
        "HelloWorld.rbp",
        ProjectBytes({{"kGreeting", "Hello", {{0, 1, "Hello"}, {0, 3, "Bonjour"}, {2, 1, "Hello, Mac"}}},
                      {"kFarewell", "Goodbye", {{0, 1, "Goodbye"}}}}));
    int boxes = 0;
    // No message is expected on this road; one that comes up fails the test and is accepted so
    // that the run does not hang.
    ModalAnswerer messages([&boxes](QMessageBox& box) {
        ++boxes;
        ADD_FAILURE() << "message: " << box.text().toStdString();
        box.accept();
    });

    MainWindow* window = MainWindow::Instance();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(project.string()))});
    // Sent directly, so the drop would arrive even after a refused drag; hence the check in
    // between. Both events point to data, which must outlive them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_EQ(Find<QLabel>(*window, "fileTxt")->text().toStdString(), "HelloWorld.rbp");

    auto* primary = Find<QComboBox>(*window, "langRef1Pop");
    auto* fallback = Find<QComboBox>(*window, "langRef2Pop");
    auto* destination = Find<QComboBox>(*window, "langOutPop");
    auto* write = Find<QPushButton>(*window, "saveToRBLBut");
    EXPECT_FALSE(write->isEnabled());
    primary->setCurrentIndex(RowWithTag(*primary, 3));   // French
    fallback->setCurrentIndex(RowWithTag(*fallback, 1));  // English
    destination->setCurrentIndex(RowWithTag(*destination, 4));  // German
    ASSERT_TRUE(write->isEnabled());

    if (const char* screenshot = std::getenv("KELTO_SCREENSHOT")) {
        saveScreenshot(*window, screenshot);
    }

    const auto output = folder.Path() / "HelloWorld-de.rbl";
    // Must exist before the click, which does not return until the save dialog is answered.
    FileDialogAnswerer save([&output](QFileDialog& dialog) { FileDialogAnswerer::AcceptWith(dialog, output); });
    write->click();
    ASSERT_EQ(save.Answered(), 1);

    WendleTranslationGroup written;
    ASSERT_TRUE(written.LoadFromRBL(FolderItem::FromPath(output))) << written.LastErrorMessage();
    EXPECT_EQ(written.Language(), "de");
    // Tag 3 is looked for first: "Bonjour" is found for 0. Entry 2 has no tag 3 and falls back to
    // tag 1, "Hello, Mac", as does kFarewell. The last field is empty because the project has
    // nothing with tag 4.
    EXPECT_EQ(EntriesOf(written), (std::vector<Entry>{{0, "App.kGreeting", "Bonjour", ""},
                                                      {2, "App.kGreeting", "Hello, Mac", ""},
                                                      {0, "App.kFarewell", "Goodbye", ""}}));
    EXPECT_EQ(boxes, 0);
}

}  // namespace
