#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <optional>

#include "AppTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/MainWindow.h"
#include "platform/FolderItem.h"
#include "readers/BinaryProjectFormat.h"
#include "support/TemporaryFolder.h"
#include "translation/WendleTranslationGroup.h"

namespace {

using namespace MainWindowTesting;

class MainWindowTest : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        mWorkingDirectory.reset();
    }

    std::filesystem::path WriteProject(const std::string& name, const std::string& bytes = GreetingProject()) {
        return mFolder.Write(name, bytes);
    }

    // The main window of a fresh start in the test's folder.
    MainWindow* Start() {
        MainWindow* window = MainWindow::Instance();
        ref1 = Find<QComboBox>(*window, "langRef1Pop");
        ref2 = Find<QComboBox>(*window, "langRef2Pop");
        out = Find<QComboBox>(*window, "langOutPop");
        button = Find<QPushButton>(*window, "saveToRBLBut");
        fileTxt = Find<QLabel>(*window, "fileTxt");
        return window;
    }

    void Open(const std::filesystem::path& file) { MainWindow::Current()->OpenFile(FolderItem::FromPath(file)); }

    QColor FileTxtColour() const { return fileTxt->palette().color(QPalette::WindowText); }

    void ExpectAllDisabled() const {
        EXPECT_FALSE(ref1->isEnabled());
        EXPECT_FALSE(ref2->isEnabled());
        EXPECT_FALSE(out->isEnabled());
        EXPECT_FALSE(button->isEnabled());
    }

    TemporaryFolder mFolder;
    std::optional<ScopedWorkingDirectory> mWorkingDirectory{std::in_place, mFolder.Path()};
    // A message box would stop the test: each is noted and dismissed.
    QStringList mBoxTexts;
    // The error report goes on with "&Ignore".
    ModalAnswerer mBoxes{[this](QMessageBox& box) {
        mBoxTexts << box.text();
        for (QAbstractButton* choice : box.buttons()) {
            if (choice->text() == "&Ignore") {
                choice->click();
                return;
            }
        }
        box.accept();
    }};
    QComboBox* ref1 = nullptr;
    QComboBox* ref2 = nullptr;
    QComboBox* out = nullptr;
    QPushButton* button = nullptr;
    QLabel* fileTxt = nullptr;
};

TEST_F(MainWindowTest, StartsEmptyWithoutInputFile) {
    MainWindow* window = Start();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Export to Wendle");
    EXPECT_EQ(window->centralWidget()->size(), QSize(431, 226));
    EXPECT_EQ(fileTxt->text().toStdString(), "Drop file here");
    EXPECT_EQ(FileTxtColour(), QColor(128, 128, 128));
    EXPECT_EQ(Find<QGroupBox>(*window, "GroupBox1")->title(), "Project file:");
    EXPECT_EQ(button->text(), "Write .rbl file");
    EXPECT_EQ(button->geometry(), QRect(290, 186, 121, 20));
    EXPECT_EQ(ref1->geometry(), QRect(233, 83, 178, 20));
    EXPECT_EQ(fileTxt->mapTo(window->centralWidget(), QPoint(0, 0)), QPoint(32, 41));
    for (const char* name : {"StaticText2", "StaticText3", "StaticText4"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Find<QLabel>(*window, name)->alignment() & Qt::AlignRight);
    }
    for (QComboBox* popup : {ref1, ref2, out}) EXPECT_EQ(popup->count(), 0);
    ExpectAllDisabled();
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_EQ(mBoxes.Answered(), 0);
}

// "input.rbp" in the working directory is loaded at start: the reference popups list the used
// languages (row tags ascending, first row selected), the destination popup every language of
// the table but line 0, nothing selected.
TEST_F(MainWindowTest, StartsLoadedWithInputFileFromTheWorkingDirectory) {
    WriteProject("input.rbp");
    Start();
    EXPECT_EQ(fileTxt->text().toStdString(), "input.rbp");
    EXPECT_EQ(FileTxtColour(), QColor(0, 0, 0));
    for (QComboBox* popup : {ref1, ref2}) {
        EXPECT_EQ(RowTags(*popup), (std::vector<int>{1, 3}));
        EXPECT_EQ(popup->currentIndex(), 0);
        EXPECT_EQ(popup->itemText(0).toStdString(), "English");
        EXPECT_TRUE(popup->isEnabled());
    }
    EXPECT_EQ(RowTags(*out), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(out->itemText(2).toStdString(), "French");
    EXPECT_EQ(out->currentIndex(), -1);
    EXPECT_TRUE(out->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(mBoxes.Answered(), 0);
}

// updateButtons over (reference rows, loaded, destination selected).
TEST_F(MainWindowTest, ButtonsFollowRowsLoadAndSelection) {
    const std::string withoutInstances = ProjectBytes({{"kBare", "Bare", {}}});
    const std::filesystem::path noProject = mFolder.Write("notes.rbp", "just some text");
    struct Case {
        const char* name;
        std::string project;  // empty: a load that fails
        bool selectDestination;
        bool referencesEnabled, destinationEnabled, buttonEnabled;
    };
    for (const Case& c : {Case{"rows, loaded, no selection", GreetingProject(), false, true, true, false},
                          Case{"rows, loaded, selection", GreetingProject(), true, true, true, true},
                          Case{"no reference rows, loaded, selection", withoutInstances, true, false, true, false},
                          Case{"no rows, not loaded", "", false, false, false, false},
                          Case{"rows kept, not loaded, selection kept", "", true, false, false, false}}) {
        SCOPED_TRACE(c.name);
        Start();
        Open(WriteProject("first.rbp"));  // rows to keep
        if (c.selectDestination) out->setCurrentIndex(0);
        if (c.project.empty()) {
            Open(noProject);
        } else {
            Open(WriteProject("case.rbp", c.project));
            if (c.selectDestination) out->setCurrentIndex(0);
        }
        EXPECT_EQ(ref1->isEnabled(), c.referencesEnabled);
        EXPECT_EQ(ref2->isEnabled(), c.referencesEnabled);
        EXPECT_EQ(out->isEnabled(), c.destinationEnabled);
        EXPECT_EQ(button->isEnabled(), c.buttonEnabled);
        MainWindow::Current()->close();
        FlushEvents();
    }
}

// A failed load after a good one keeps the name (black) and the rows, and disables everything.
TEST_F(MainWindowTest, FailedLoadKeepsNameAndRowsButDisablesEverything) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    out->setCurrentIndex(3);
    ASSERT_TRUE(button->isEnabled());

    Open(mFolder.Write("Broken.rbp", "not a project"));
    EXPECT_EQ(fileTxt->text().toStdString(), "Greeting.rbp");
    EXPECT_EQ(FileTxtColour(), QColor(0, 0, 0));
    EXPECT_EQ(RowTags(*ref1), (std::vector<int>{1, 3}));
    EXPECT_EQ(out->currentIndex(), 3);
    ExpectAllDisabled();
}

// A truncated binary project: the library reports it, the window is left in the failed state.
TEST_F(MainWindowTest, ProjectTheLibraryCannotReadIsReportedAndLeavesTheFailedState) {
    Start();
    std::string truncated = GreetingProject();
    truncated.resize(truncated.size() / 2);
    Open(WriteProject("Truncated.rbp", truncated));
    EXPECT_EQ(mBoxes.Answered(), 1);
    EXPECT_EQ(fileTxt->text().toStdString(), "Drop file here");
    ExpectAllDisabled();
}

// An exception of the collection (a constant whose container has no name) reaches the error
// report only after the window has gone to the failed state: nothing half-collected is written.
TEST_F(MainWindowTest, ExceptionDuringCollectionLeavesTheFailedStateBeforeTheReport) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    out->setCurrentIndex(0);
    ASSERT_TRUE(button->isEnabled());

    BinaryProjectWriter nameless;
    nameless.BeginBlock("Proj", 1).Strn("Name", "Nameless").EndBlock();
    nameless.BeginBlock("pObj", 2).BeginGroup("Cnst", 3).Strn("name", "kOrphan").Int("flag", kDynamic).EndGroup().EndBlock();
    App::Instance()->PostOpenDocument(WriteProject("Nameless.rbp", nameless.Bytes()));
    FlushEvents();

    EXPECT_EQ(Texts(mBoxTexts), std::vector<std::string>{"Internal Error (exception)"});
    ExpectAllDisabled();
    EXPECT_FALSE(MainWindow::Current()->Loading());
}

QMimeData* urlData(const std::vector<std::filesystem::path>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    data->setUrls(urls);
    return data;
}

// Sends a drag's enter and drop to the window as Qt would; whether each was accepted.
std::pair<bool, bool> Drop(MainWindow& window, const std::vector<std::filesystem::path>& files) {
    std::unique_ptr<QMimeData> data(urlData(files));
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// The drop filter: the six project types by extension (or Mac type), and files without
// extension by the binary marker or by Finder information.
TEST_F(MainWindowTest, DropFilterAcceptsProjectFiles) {
    const std::string project = GreetingProject();
    const auto noExtensionOther = mFolder.Write("Plain", "text");
    const auto withFinderInfo = mFolder.Write("ClassFile", "class");
    const bool finderInfo = FolderItem::FromPath(withFinderInfo)->SetMacType("CbCl");
    struct Case {
        std::filesystem::path file;
        bool accepted;
    };
    for (const Case& c : {Case{mFolder.Write("A.rbp", project), true}, Case{mFolder.Write("B.RB", "x"), true},
                          Case{mFolder.Write("C.rbo", "x"), true}, Case{mFolder.Write("D.xml", "x"), true},
                          Case{mFolder.Write("E.rbvx", "x"), true}, Case{mFolder.Write("F.rbtemp", "x"), true},
                          Case{mFolder.Write("G.txt", project), false}, Case{mFolder.Write("Marked", project), true},
                          Case{noExtensionOther, false}, Case{mFolder.MakeFolder("Folder.rbp"), false},
                          Case{mFolder.Path() / "Missing.rbp", false}}) {
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(MainWindow::AcceptsDroppedFile(*FolderItem::FromPath(c.file)), c.accepted);
    }
    if (finderInfo) {
        EXPECT_TRUE(MainWindow::AcceptsDroppedFile(*FolderItem::FromPath(withFinderInfo)));
    }
}

// Only the dragged item's own file is loaded, an alias goes to its original, and a drop that is
// no project is refused.
TEST_F(MainWindowTest, DropLoadsTheFirstFileThroughAliases) {
    MainWindow* window = Start();
    const auto original = WriteProject("Original.rbp");
    const auto alias = mFolder.Path() / "Alias.rbp";
    std::filesystem::create_symlink(original, alias);

    EXPECT_EQ(Drop(*window, {alias, WriteProject("Second.rbp")}), std::make_pair(true, true));
    EXPECT_EQ(fileTxt->text().toStdString(), "Original.rbp");

    EXPECT_EQ(Drop(*window, {mFolder.Write("Readme.txt", "x")}), std::make_pair(false, false));
    EXPECT_EQ(fileTxt->text().toStdString(), "Original.rbp");
    EXPECT_TRUE(out->isEnabled());
}

// While a load runs (here: inside its progress pump), a drop is refused, the window stays open,
// and an open request waits until the load has ended.
TEST_F(MainWindowTest, RequestsDuringALoadAreRefusedOrWait) {
    MainWindow* window = Start();
    const auto first = WriteProject("First.rbp");
    const auto dropped = WriteProject("Dropped.rbp");
    const auto waiting = WriteProject("Waiting.rbp");
    std::optional<std::pair<bool, bool>> dropDuringLoad;
    bool closedDuringLoad = true;
    QTimer::singleShot(0, window, [&] {
        ASSERT_TRUE(window->Loading());
        dropDuringLoad = Drop(*window, {dropped});
        closedDuringLoad = window->close();
        window->OpenFile(FolderItem::FromPath(waiting));
        EXPECT_EQ(fileTxt->text().toStdString(), "Drop file here");
    });
    Open(first);
    ASSERT_TRUE(dropDuringLoad.has_value()) << "the load did not pump events";
    EXPECT_EQ(*dropDuringLoad, std::make_pair(false, false));
    EXPECT_FALSE(closedDuringLoad);
    EXPECT_EQ(MainWindow::Current(), window);
    EXPECT_EQ(fileTxt->text().toStdString(), "First.rbp");

    FlushEvents();
    EXPECT_EQ(fileTxt->text().toStdString(), "Waiting.rbp");
    EXPECT_FALSE(window->Loading());
}

// Stop pressed during the parse: the library reports the stop, the window is in the failed state.
TEST_F(MainWindowTest, StopDuringTheLoadLeavesTheFailedState) {
    MainWindow* window = Start();
    QTimer::singleShot(0, window, [] {
        auto* progress = QApplication::activeModalWidget();
        ASSERT_NE(progress, nullptr);
        ASSERT_EQ(progress->objectName(), "ProgressWin");
        progress->findChild<QPushButton*>("PushButton1")->click();
    });
    Open(WriteProject("Stopped.rbp"));
    ASSERT_EQ(mBoxTexts.size(), 1);
    EXPECT_THAT(mBoxTexts[0].toStdString(), testing::StartsWith("The process failed: Process stopped by user"));
    EXPECT_EQ(fileTxt->text().toStdString(), "Drop file here");
    ExpectAllDisabled();
}

TEST_F(MainWindowTest, FileOpenOffersTheMainProjectTypeAndLoadsTheChoice) {
    ASSERT_TRUE(Activate(Start()));
    const auto project = WriteProject("Chosen.rbp");
    QStringList filters;
    FileDialogAnswerer answerer([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        FileDialogAnswerer::AcceptWith(dialog, project);
    });
    MainMenuBar::Instance().Item("FileOpen")->trigger();
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(Texts(filters), std::vector<std::string>{"KeltoMain (*.rb *.rbp *.xml *.rbvx)"});
    EXPECT_EQ(fileTxt->text().toStdString(), "Chosen.rbp");
}

// Two writes from one load, to two files, with two destinations; cancelling writes nothing.
TEST_F(MainWindowTest, WritesAgainWithOtherLanguagesWithoutReloading) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    std::vector<std::filesystem::path> destinations{mFolder.Path() / "french.rbl", mFolder.Path() / "german.rbl"};
    size_t next = 0;
    QString proposed;
    FileDialogAnswerer answerer([&](QFileDialog& dialog) {
        proposed = dialog.selectedFiles().value(0);
        if (next < destinations.size()) {
            FileDialogAnswerer::AcceptWith(dialog, destinations[next++]);
        } else {
            dialog.reject();
        }
    });
    out->setCurrentIndex(RowWithTag(*out, 3));
    button->click();
    out->setCurrentIndex(RowWithTag(*out, 4));
    button->click();
    button->click();  // cancelled
    EXPECT_EQ(answerer.Answered(), 3);
    EXPECT_EQ(QFileInfo(proposed).fileName().toStdString(), "output.rbl");
    EXPECT_EQ(mBoxes.Answered(), 0);  // success is silent

    for (const auto& [file, language] : {std::pair{destinations[0], "fr"}, std::pair{destinations[1], "de"}}) {
        SCOPED_TRACE(language);
        WendleTranslationGroup written;
        ASSERT_TRUE(written.LoadFromRBL(FolderItem::FromPath(file))) << written.LastErrorMessage();
        EXPECT_EQ(written.Language(), language);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 3);  // no third file
}

TEST_F(MainWindowTest, UnwritableDestinationShowsRblSaveFailed) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    out->setCurrentIndex(0);
    const auto unwritable = mFolder.Path() / "missing folder" / "out.rbl";
    FileDialogAnswerer answerer([&](QFileDialog& dialog) { FileDialogAnswerer::AcceptWith(dialog, unwritable); });
    button->click();
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(Texts(mBoxTexts), std::vector<std::string>{"RBL save failed"});
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

}  // namespace
