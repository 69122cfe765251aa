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
#include <cerrno>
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
#include "support/ScopedReadLimits.h"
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

    // The label names the refused file, greyed as the disabled popups are.
    void ExpectRefusedName(const std::string& name) const {
        EXPECT_EQ(fileTxt->text().toStdString(), name);
        EXPECT_FALSE(fileTxt->isEnabled());
        EXPECT_NE(fileTxt->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0, 0, 0));
    }

    // Writes the loaded project with the destination `language` to `file` through the save dialog.
    void Write(int language, const std::filesystem::path& file) {
        out->setCurrentIndex(RowWithTag(*out, language));
        ASSERT_TRUE(button->isEnabled());
        FileDialogAnswerer answerer([&](QFileDialog& dialog) { FileDialogAnswerer::AcceptWith(dialog, file); });
        button->click();
        EXPECT_EQ(answerer.Answered(), 1);
    }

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

// "input.rbp" in the working directory is loaded at start: the reference popups list the default
// values, then the used languages (row tags ascending), first row selected; the destination popup
// every language of the table but line 0, nothing selected.
TEST_F(MainWindowTest, StartsLoadedWithInputFileFromTheWorkingDirectory) {
    WriteProject("input.rbp");
    Start();
    EXPECT_EQ(fileTxt->text().toStdString(), "input.rbp");
    EXPECT_TRUE(fileTxt->isEnabled());
    EXPECT_EQ(FileTxtColour(), QColor(0, 0, 0));
    for (QComboBox* popup : {ref1, ref2}) {
        EXPECT_EQ(RowTags(*popup), (std::vector<int>{0, 1, 3}));
        EXPECT_EQ(popup->currentIndex(), 0);
        EXPECT_EQ(popup->itemText(0).toStdString(), "Default");
        EXPECT_EQ(popup->itemText(1).toStdString(), "English");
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
                          Case{"only the default row, loaded, selection", withoutInstances, true, true, true, true},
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

// A failed load after a good one names the refused file, greyed, so that the earlier project
// does not look loaded; the rows stay, and everything is disabled.
TEST_F(MainWindowTest, FailedLoadNamesTheRefusedFileGreyedAndKeepsTheRows) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    out->setCurrentIndex(3);
    ASSERT_TRUE(button->isEnabled());

    Open(mFolder.Write("Broken.rbp", "not a project"));
    ExpectRefusedName("Broken.rbp");
    EXPECT_EQ(RowTags(*ref1), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(out->currentIndex(), 3);
    ExpectAllDisabled();

    Open(WriteProject("Greeting.rbp"));
    EXPECT_TRUE(fileTxt->isEnabled());
    EXPECT_EQ(FileTxtColour(), QColor(0, 0, 0));
}

// Every refused file is explained by exactly one message: the window's own for a file that is
// missing or that no reader recognises, the library's for one that a reader recognised.
TEST_F(MainWindowTest, RefusedFileIsExplainedOnce) {
    const auto alias = mFolder.Path() / "Alias.rbp";
    std::filesystem::create_symlink(mFolder.Path() / "Gone.rbp", alias);
    std::string truncated = GreetingProject();
    truncated.resize(truncated.size() / 2);
    const std::string tooLarge = GreetingProject();
    struct Case {
        std::filesystem::path file;
        std::string message;  // the library's messages by their start
        bool libraryMessage;
    };
    for (const Case& c : {Case{mFolder.Path() / "Missing.rbp", "Missing.rbp does not exist", false},
                          Case{alias, "Alias.rbp is an alias whose original does not exist", false},
                          Case{mFolder.Write("Notes.rbp", "just some text"),
                               "Notes.rbp is not a project file this program can read", false},
                          Case{mFolder.MakeFolder("Folder.rbp"), "Folder.rbp is not a project file this program can read",
                               false},
                          Case{WriteProject("Truncated.rbp", truncated), "The process failed: bad block length", true},
                          Case{WriteProject("Large.rbp", tooLarge), "The process failed: file too large", true}}) {
        SCOPED_TRACE(c.message);
        const ScopedReadLimits limits(KeltoReadLimits{.projectFileBytes = tooLarge.size() - 1});
        Start();
        mBoxTexts.clear();
        Open(c.file);
        ASSERT_EQ(mBoxTexts.size(), 1);
        if (c.libraryMessage) {
            EXPECT_THAT(mBoxTexts[0].toStdString(), testing::StartsWith(c.message));
        } else {
            EXPECT_EQ(mBoxTexts[0].toStdString(), c.message);
        }
        ExpectRefusedName(c.file.filename().string());
        ExpectAllDisabled();
        MainWindow::Current()->close();
        FlushEvents();
    }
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
    ExpectRefusedName("Stopped.rbp");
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

// The dialog starts in the project file's folder, not the working directory, proposing "output.rbl".
TEST_F(MainWindowTest, SaveDialogStartsInTheProjectsFolder) {
    Start();
    const auto projects = mFolder.MakeFolder("Projects");
    Open(mFolder.Write("Projects/Greeting.rbp", GreetingProject()));
    out->setCurrentIndex(0);
    QString folder, proposed;
    FileDialogAnswerer answerer([&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        proposed = dialog.selectedFiles().value(0);
        dialog.reject();
    });
    button->click();
    ASSERT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(folder.toStdString(), projects.string());
    EXPECT_EQ(proposed.toStdString(), (projects / "output.rbl").string());
}

// A write that fails says why and names the file (the tests run as root, so the target's folder
// is what refuses it).
TEST_F(MainWindowTest, FailedWriteShowsTheReasonAndTheFile) {
    Start();
    Open(WriteProject("Greeting.rbp"));
    const auto regularFile = mFolder.Write("plain", "x");
    struct Case {
        std::filesystem::path target;
        int errorCode;
    };
    for (const Case& c : {Case{mFolder.Path() / "missing folder" / "out.rbl", ENOENT}, Case{regularFile / "out.rbl", ENOTDIR}}) {
        SCOPED_TRACE(c.target.string());
        mBoxTexts.clear();
        Write(3, c.target);
        EXPECT_EQ(Texts(mBoxTexts), std::vector<std::string>{"RBL save failed: Error during file create (code: " +
                                                             std::to_string(c.errorCode) + ") (file: " +
                                                             c.target.string() + ")"});
        EXPECT_FALSE(std::filesystem::exists(c.target));
    }
}

// The default values are the first reference, whether or not an instance uses language 0 (then
// once): the source texts of the usual project, kept as default values, can be exported.
TEST_F(MainWindowTest, DefaultValuesAreTheFirstReferenceChoice) {
    Start();
    Open(WriteProject("Usual.rbp", ProjectBytes({{"kGreeting", "Hello", {{0, 3, "Bonjour"}}},
                                                 {"kFarewell", "Goodbye", {{0, 4, "Auf Wiedersehen"}}}})));
    for (QComboBox* popup : {ref1, ref2}) {
        EXPECT_EQ(RowTags(*popup), (std::vector<int>{0, 3, 4}));
        EXPECT_EQ(popup->currentIndex(), 0);
    }
    const auto french = mFolder.Path() / "french.rbl";
    Write(3, french);
    EXPECT_TRUE(mBoxTexts.isEmpty());
    WendleTranslationGroup written;
    ASSERT_TRUE(written.LoadFromRBL(FolderItem::FromPath(french))) << written.LastErrorMessage();
    EXPECT_EQ(EntriesOf(written), (std::vector<Entry>{{0, "App.kGreeting", "Hello", "Bonjour"},
                                                      {0, "App.kFarewell", "Goodbye", ""}}));

    Open(WriteProject("WithZero.rbp", ProjectBytes({{"kGreeting", "Hello", {{0, 0, "Hi"}, {0, 1, "Hello"}}}})));
    EXPECT_EQ(RowTags(*ref1), (std::vector<int>{0, 1}));
    EXPECT_EQ(RowTags(*ref2), (std::vector<int>{0, 1}));
}

// The export comes before the save dialog: a project without dynamic constants says so, asks for
// no file and writes none.
TEST_F(MainWindowTest, ProjectWithoutTextsToTranslateWritesNothing) {
    Start();
    Open(WriteProject("Fixed.rbp", ProjectBytes({{"kVersion", "1.0", {{0, 1, "1.0"}}, 0}})));
    out->setCurrentIndex(0);
    ASSERT_TRUE(button->isEnabled());
    FileDialogAnswerer answerer([](QFileDialog& dialog) { dialog.reject(); });
    button->click();
    EXPECT_EQ(answerer.Answered(), 0);
    EXPECT_EQ(Texts(mBoxTexts), std::vector<std::string>{"This project has no texts to translate"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 1);  // the project only
}

}  // namespace
