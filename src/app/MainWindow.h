#pragma once
// The main window: the user drops or opens one project file, its constants are collected
// (ConstantsCollector), and from the three language popups the button "Write .rbl file" writes
// the translation file for the chosen languages. At most one exists at a time.
//
// The button exports first: a project without texts to translate says so and gets no file.
// Otherwise the save dialog starts in the project file's folder and proposes "output.rbl"; a
// write that fails says why and names the file; one that succeeds shows nothing.
//
// A load runs inside the call that asked for it, and the progress window pumps events meanwhile.
// So while a load runs, drops and File > Open are refused (a beep), open requests from outside
// (OpenFile) wait until it has ended, and the window cannot be closed; nothing frees the
// collector or the progress window under a running parse.

#include <QMainWindow>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConstantsCollector;
class FolderItem;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class WendleConflictDictionary;
class WendleTranslationSet;
class WendleTranslationTuple;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The main window that is open now or, when none is, a new one: built, shown, and loaded with
    // "input.rbp" from the default folder (the working directory) when that file exists.
    static MainWindow* Instance();
    // The main window that is open now; nullptr when none is.
    static MainWindow* Current();

    ~MainWindow() override;

    // Loads the project `file`: its name and the language popups on success (the reference popups
    // offer the default values first, then the languages the instances use). When it fails: the
    // file's name greyed, every popup and the button disabled, a beep, and the reason: the
    // library's own for a file one of its readers recognised, else that the file does not exist
    // or is no project file this program can read. During another load the file waits and is
    // loaded after it, in the order asked. NilObjectException for nullptr. An exception of the
    // collection leaves the window in the failed state before it passes on.
    void OpenFile(const std::shared_ptr<FolderItem>& file);

    // True while a load runs.
    bool Loading() const noexcept { return mLoading; }

    // Whether a drop offers `file` as a project: a file of one of the six project types (by
    // extension, or by Mac type for the types without one), or a file without extension whose
    // first four bytes are the binary project marker or whose Finder information names the Mac
    // type of a project type. Folders never.
    static bool AcceptsDroppedFile(const FolderItem& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MainWindow();
    void Layout();
    void CreateControls();
    void saveToRBLBut_Action();
    void langRef1Pop_Change();
    void langRef2Pop_Change();
    void langOutPop_Change();
    void AddMenuHandlers();
    void Event_Open();
    void Event_DropObject(const std::shared_ptr<FolderItem>& item);
    bool FileClose_Action();
    bool FileOpen_Action();

    void setup();
    void updateButtons();
    static void setPopup(QComboBox* popup, const std::vector<std::pair<int32_t, std::string>>& pairs);
    void showLoadFailed(const FolderItem& file);
    // Writes the set's translation file to `file`; a failure is shown with its reason and the file.
    void SaveToRBL(const WendleTranslationSet& set, const std::shared_ptr<FolderItem>& file);
    // Loads the next file that waited for a load to end, on the event loop.
    void openNextPendingFile();
    // The conflicts of a translation merge, put to the user in conflict lists (ConflictResolution);
    // cancelling one sets mCancelled. No command merges translations yet.
    bool ResolveWarnings(std::vector<std::shared_ptr<WendleTranslationTuple>>& tuples,
                         const WendleConflictDictionary& defaultTextConflicts,
                         const WendleConflictDictionary& translationConflicts);

    std::unique_ptr<ConstantsCollector> mAllConstants;
    std::shared_ptr<FolderItem> mProjectFile;  // the file mAllConstants was collected from
    bool mLoading = false;
    std::deque<std::shared_ptr<FolderItem>> mPendingFiles;
    bool mCancelled = false;  // the user cancelled a conflict list

    QPushButton* saveToRBLBut = nullptr;
    QComboBox* langRef1Pop = nullptr;
    QComboBox* langRef2Pop = nullptr;
    QComboBox* langOutPop = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* fileTxt = nullptr;
};
