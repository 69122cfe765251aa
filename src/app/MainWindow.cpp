/*
 * Loads a project file, lets the user choose two reference languages and a destination language,
 * and writes the export to a file. The startup file, a drop and the Open dialog all lead to
 * OpenFile, which collects the project into mAllConstants and fills the popups; the save button
 * exports from that same collector. While mLoading is set, drops, the Open command and closing are
 * refused and further OpenFile calls are queued. The enabled state of the popups and the save
 * button is derived in updateButtons, which has to run after a change to the collector or the
 * rows.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/ConflictResolution.h"
#include "app/ControlLocks.h"
#include "app/Guarded.h"
#include "app/MainMenuBar.h"
#include "app/MenuHandlers.h"
#include "app/QtUserInterface.h"
#include "core/RBTag.h"
#include "foundation/FileTypes.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "readers/KeltoSupport.h"
#include "translation/ConstantsCollector.h"
#include "translation/FileTypesWendle.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace {

// Becomes null by itself when the window is deleted on closing, so that the next Instance call
// builds a new window instead of returning a dangling pointer.
QPointer<MainWindow> gOpen;

constexpr const char* kStartupFileName = "input.rbp";
constexpr const char* kOutputFileName = "output.rbl";

QString qText(const std::string& text) { return QString::fromStdString(text); }

// The counterpart of folderItem below: both use QFile's file-name encoding, so a path survives the
// way into a dialog and back.
QString qPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

std::shared_ptr<FolderItem> folderItem(const QString& path) {
    return FolderItem::FromPath(QFile::encodeName(path).toStdString());
}

// The colour of an enabled label; a disabled one is greyed by the style, as disabled popups are.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* staticText(QWidget* parent, const char* name, const char* text, Qt::Alignment alignment,
                   const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    setTextColour(label, colour);
    return label;
}

// Starts disabled, as it has no rows yet; updateButtons enables it after a load.
QComboBox* popup(QWidget* parent, const char* name) {
    auto* menu = new QComboBox(parent);
    menu->setObjectName(name);
    menu->setEnabled(false);
    return menu;
}

// The language number kept as the selected row's tag. OutOfBoundsException without a selection.
int32_t selectedTag(const QComboBox* popup) {
    if (popup->currentIndex() < 0) {
        throw OutOfBoundsException(popup->objectName().toStdString() + " has no selected row");
    }
    return popup->currentData().toInt();
}

// A dropped alias goes to the file it points to; a broken one stays itself (and fails to load).
std::shared_ptr<FolderItem> resolvedAlias(const std::filesystem::path& path) {
    std::error_code error;
    // Follows every link in the path. The overload with an error code reports a missing target
    // instead of throwing, which makes the fallback to the original path possible.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    return FolderItem::FromPath(error ? path : target);
}

bool startsWithProjectMarker(const FolderItem& file) {
    const auto stream = file.OpenAsBinaryFile();
    // The marker takes four bytes, so a shorter file cannot hold it; a file that cannot be opened
    // or read counts as unmarked too.
    if (!stream || stream->Length() < 4) {
        return false;
    }
    try {
        return stream->ReadUInt32() == RBTag::ZeRE;
    } catch (const IOException&) {
        return false;
    }
}

// What the user is told of a file that did not load, unless the library has told it already: the
// library reports why a file that one of its readers recognises failed, and nothing of the others.
std::string unreportedLoadFailure(const std::shared_ptr<FolderItem>& file) {
    std::error_code error;
    // The call to exists has to come first, as it sets `error`. A failed query, for lack of
    // permission, say, proves nothing about the file and goes on to the next test.
    if (!std::filesystem::exists(file->NativePath(), error) && !error) {
        return file->Alias() ? file->Name() + " is an alias whose original does not exist"
                             : file->Name() + " does not exist";
    }
    if (!KeltoSupport::NewFileParser(file)) {
        return file->Name() + " is not a project file this program can read";
    }
    return {};
}

// The local file of a drag: its first URL only, and only when it is a local file.
std::shared_ptr<FolderItem> draggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return nullptr;
    }
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) {
        return nullptr;
    }
    return folderItem(url.toLocalFile());
}

}  // namespace

MainWindow* MainWindow::Instance() {
    if (gOpen.isNull()) {
        // Stored before Event_Open runs, so that code reached from the startup load finds this
        // window through Instance or Current rather than making a second one. An exception in that
        // load is reported and the window stays open.
        gOpen = new MainWindow();
        gOpen->show();
        MainWindow* window = gOpen.data();
        RunGuarded([window] { window->Event_Open(); });
    }
    return gOpen.data();
}

MainWindow* MainWindow::Current() { return gOpen.data(); }

MainWindow::MainWindow() {
    Layout();
    CreateControls();
    AddMenuHandlers();
}

MainWindow::~MainWindow() = default;

void MainWindow::Layout() {
    setObjectName("MainWindow");
    // Closing destroys the window, which is what empties gOpen and why closeEvent refuses to close
    // during a load.
    setAttribute(Qt::WA_DeleteOnClose);
    setMenuBar(MainMenuBar::Instance().NewMenuBar(this));
    setWindowTitle("Export to Wendle");
    // CustomizeWindowHint drops the default decorations, so that just the ones listed appear; the
    // maximize button is not among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // The menu bar's height is added to the 226 of the layout, so that the content area opens at
    // the size the rectangles below were drawn for.
    resize(431, 226 + menuBar()->sizeHint().height());
}

// In the order of creation; the keyboard focus follows the tab indexes (button, then popups).
void MainWindow::CreateControls() {
    auto* content = new QWidget(this);
    setCentralWidget(content);
    // Has to precede the Place calls, which record the container's size as the base for later
    // resizing. At a width of 431 the button ends at 290 + 121 = 411, and its right lock preserves
    // the remaining 20 pixels.
    content->resize(431, 226);
    auto* locks = new ControlLocks(content);
    const QColor black(0, 0, 0);
    // The popups widen with the window and move with its bottom edge, while the labels only move;
    // extra height goes to the group box, which is locked to all four edges.
    const Qt::Edges popupLocks = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
    const Qt::Edges labelLocks = Qt::LeftEdge | Qt::BottomEdge;

    saveToRBLBut = new QPushButton("Write .rbl file", content);
    saveToRBLBut->setObjectName("saveToRBLBut");
    saveToRBLBut->setDefault(true);
    saveToRBLBut->setEnabled(false);
    locks->Place(saveToRBLBut, {290, 186, 121, 20}, Qt::RightEdge | Qt::BottomEdge);
    connect(saveToRBLBut, &QPushButton::clicked, this, Guarded([this] { saveToRBLBut_Action(); }));

    langRef1Pop = popup(content, "langRef1Pop");
    locks->Place(langRef1Pop, {233, 83, 178, 20}, popupLocks);
    locks->Place(staticText(content, "StaticText2", "Primary reference language:", Qt::AlignRight, black),
                 {20, 83, 201, 20}, labelLocks);
    locks->Place(staticText(content, "StaticText3", "Fallback reference language:", Qt::AlignRight, black),
                 {20, 115, 201, 20}, labelLocks);
    langRef2Pop = popup(content, "langRef2Pop");
    locks->Place(langRef2Pop, {233, 115, 178, 20}, popupLocks);
    langOutPop = popup(content, "langOutPop");
    locks->Place(langOutPop, {233, 147, 178, 20}, popupLocks);
    locks->Place(staticText(content, "StaticText4", "Destination language:", Qt::AlignRight, black),
                 {20, 147, 201, 20}, labelLocks);

    GroupBox1 = new QGroupBox("Project file:", content);
    GroupBox1->setObjectName("GroupBox1");
    locks->Place(GroupBox1, {20, 14, 391, 57}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    // Placed in the group box's own coordinates: (32, 41) in the window's.
    fileTxt = staticText(GroupBox1, "fileTxt", "Drop file here", Qt::AlignLeft, QColor(128, 128, 128));
    (new ControlLocks(GroupBox1))->Place(fileTxt, {32 - 20, 41 - 14, 369, 20}, Qt::LeftEdge | Qt::TopEdge);

    // StrongFocus takes the focus by Tab and by click, but not by the mouse wheel.
    for (QComboBox* menu : {langRef1Pop, langRef2Pop, langOutPop}) {
        menu->setFocusPolicy(Qt::StrongFocus);
    }
    setTabOrder(saveToRBLBut, langRef1Pop);
    setTabOrder(langRef1Pop, langRef2Pop);
    setTabOrder(langRef2Pop, langOutPop);

    // These signals also fire while setPopup clears and refills a popup, when the others may still
    // hold old rows. That does no lasting harm, because updateButtons computes everything afresh
    // and OpenFile calls it once more at the end.
    connect(langRef1Pop, &QComboBox::currentIndexChanged, this, Guarded([this] { langRef1Pop_Change(); }));
    connect(langRef2Pop, &QComboBox::currentIndexChanged, this, Guarded([this] { langRef2Pop_Change(); }));
    connect(langOutPop, &QComboBox::currentIndexChanged, this, Guarded([this] { langOutPop_Change(); }));
}

void MainWindow::langRef1Pop_Change() { updateButtons(); }
void MainWindow::langRef2Pop_Change() { updateButtons(); }
void MainWindow::langOutPop_Change() { updateButtons(); }

void MainWindow::AddMenuHandlers() {
    // The names have to equal those MainMenuBar gives its items, since a triggered item is
    // dispatched by that text.
    MenuHandlers::Add(this, "FileClose", [this] { return FileClose_Action(); });
    MenuHandlers::Add(this, "FileOpen", [this] { return FileOpen_Action(); });
}

void MainWindow::Event_Open() { setup(); }

void MainWindow::setup() {
    setAcceptDrops(true);
    const auto startup = FolderItem::DefaultFolder()->Child(kStartupFileName);
    // A missing startup file is no error: the window then simply waits for a drop or the Open
    // command.
    if (startup && startup->Exists()) {
        OpenFile(startup);
    }
}

bool MainWindow::AcceptsDroppedFile(const FolderItem& file) {
    if (!file.Exists() || file.Directory()) {
        return false;
    }
    FileTypesPrjItems::Initialize();  // the filter names registered types (once per run)
    const auto types = FileTypeRegistry::FromFilter(FileTypesPrjItems::All());
    // The tests narrow down step by step. A registered type that matches settles it; otherwise an
    // extension means refusal, so "notes.txt" matching no type is turned away without being
    // opened, while a bare "notes" goes on to its Mac type and then its first four bytes.
    if (std::any_of(types.begin(), types.end(), [&file](const auto& type) { return type->Matches(file); })) {
        return true;
    }
    if (std::filesystem::path(file.Name()).has_extension()) {
        return false;
    }
    // Linux keeps no Mac file types, unless the Finder information came along with the file.
    const std::string macType = file.MacType();
    const bool projectMacType = !macType.empty() && std::any_of(types.begin(), types.end(), [&macType](const auto& type) {
        return type->MacType == macType;
    });
    return projectMacType || startsWithProjectMarker(file);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    RunGuarded([this, event] {
        const auto file = draggedFile(event->mimeData());
        // Qt sends the move and drop events only if the drag was accepted here, so this is where
        // an unsuitable file is turned away.
        if (!mLoading && file && AcceptsDroppedFile(*file)) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    });
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    // The file was examined when the drag entered; repeating that at every mouse move could mean
    // reading it again each time. Only the loading state is checked anew.
    if (mLoading) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    RunGuarded([this, event] {
        const auto file = draggedFile(event->mimeData());
        // Tested again rather than relying on the drag's entry, because a load may have begun or
        // the file may have changed in the meantime.
        if (mLoading || !file || !AcceptsDroppedFile(*file)) {
            event->ignore();
            QApplication::beep();
            return;
        }
        event->acceptProposedAction();
        Event_DropObject(file);
    });
}

void MainWindow::Event_DropObject(const std::shared_ptr<FolderItem>& item) { OpenFile(resolvedAlias(item->NativePath())); }

bool MainWindow::FileOpen_Action() {
    if (mLoading) {
        QApplication::beep();
        return true;
    }
    const auto type = FileTypesPrjItems::KeltoMain();
    QStringList patterns;
    for (const std::string& extension : type->ExtensionList()) {
        patterns << "*" + qText(extension);
    }
    QFileDialog dialog(this, "Open");
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's filter syntax: a name followed by the patterns in brackets, separated by spaces.
    dialog.setNameFilter(qText(type->Name) + " (" + patterns.join(' ') + ")");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        MainWindow::Instance()->OpenFile(folderItem(dialog.selectedFiles().constFirst()));
    }
    return true;
}

bool MainWindow::FileClose_Action() {
    // Goes through closeEvent, so the menu command is refused during a load just as the window's
    // close button is.
    close();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing would delete the window while OpenFile is still on the stack and about to use its
    // members.
    if (mLoading) {
        event->ignore();
        QApplication::beep();
        return;
    }
    QMainWindow::closeEvent(event);
}

// QPushButton's default flag answers Return only inside a QDialog, and this is a plain main
// window. With the button disabled the key takes its usual course.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // The default button answers Return, as in a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && saveToRBLBut->isEnabled()) {
        saveToRBLBut->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::OpenFile(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        throw NilObjectException("MainWindow.OpenFile needs a file");
    }
    // Loading shows the library's user interface, through which another file may arrive here. A
    // nested load would destroy the collector that the outer one is still running, so the file
    // waits its turn.
    if (mLoading) {
        mPendingFiles.push_back(file);
        return;
    }
    // Ends the load on every way out, and lets the files that waited follow.
    struct LoadScope {
        explicit LoadScope(MainWindow& window) : w(window) { w.mLoading = true; }
        ~LoadScope() {
            w.mLoading = false;
            if (!w.mPendingFiles.empty()) {
                // Queued, so that the next load starts from the event loop once this call has
                // unwound, not inside a destructor that may be running because of an exception.
                // With the window as context, the call is dropped if the window is deleted first.
                QMetaObject::invokeMethod(&w, Guarded([window = &w] { window->openNextPendingFile(); }),
                                          Qt::QueuedConnection);
            }
        }
        MainWindow& w;
    } scope(*this);

    // The previous collector goes before the new load starts.
    mAllConstants.reset();
    // Set again only after a successful load, so a failed one leaves no project folder behind for
    // the Save dialog.
    mProjectFile.reset();
    bool loaded = false;
    try {
        mAllConstants = std::make_unique<ConstantsCollector>();  // loads through the library, with its UI
        loaded = mAllConstants->Collect(file);
    } catch (...) {
        // Half-collected data must not be written: the failed state, then the report.
        showLoadFailed(*file);
        throw;
    }
    if (!loaded) {
        showLoadFailed(*file);
        QApplication::beep();
        // The text is empty when a reader recognises the file, as the library has then given its
        // own report; a second message would repeat it.
        if (const std::string failure = unreportedLoadFailure(file); !failure.empty()) {
            QtUserInterface::ShowMessage(failure);
        }
        return;
    }
    mProjectFile = file;
    fileTxt->setText(qText(file->Name()));
    fileTxt->setEnabled(true);
    setTextColour(fileTxt, QColor(0, 0, 0));
    // The default values are always a reference choice: the usual project keeps its source texts there.
    setPopup(langRef1Pop, mAllConstants->ReferenceLanguageDescriptions());
    setPopup(langRef2Pop, mAllConstants->ReferenceLanguageDescriptions());
    setPopup(langOutPop, ConstantsCollector::AllLanguageDescriptions(false));
    // Undoes setPopup's choice of the first row: with no destination selected the save button
    // stays disabled until the user picks one.
    langOutPop->setCurrentIndex(-1);
    updateButtons();
}

// The refused file's name, greyed, so that no earlier project looks loaded; the rows stay.
void MainWindow::showLoadFailed(const FolderItem& file) {
    // Has to go before updateButtons, which takes a non-null collector to mean that a project is
    // loaded and would otherwise leave the popups enabled.
    mAllConstants.reset();
    fileTxt->setText(qText(file.Name()));
    fileTxt->setEnabled(false);
    updateButtons();
}

void MainWindow::openNextPendingFile() {
    // Another load may have started since this call was queued. Nothing is lost by returning,
    // because that load's LoadScope schedules a new call while files are waiting.
    if (mLoading || mPendingFiles.empty()) {
        return;
    }
    const auto file = mPendingFiles.front();
    // Removed before the load: LoadScope reschedules as long as the queue has entries, so a file
    // left in it would be loaded over and over.
    mPendingFiles.pop_front();
    OpenFile(file);
}

void MainWindow::setPopup(QComboBox* popup, const std::vector<std::pair<int32_t, std::string>>& pairs) {
    popup->clear();
    for (const auto& [code, text] : pairs) {
        // The language number travels as the row's user data, where selectedTag reads it back for
        // the export.
        popup->addItem(qText(text), code);
    }
    popup->setCurrentIndex(popup->count() > 0 ? 0 : -1);
}

void MainWindow::updateButtons() {
    const bool loaded = mAllConstants != nullptr;
    const bool ref1 = loaded && langRef1Pop->count() > 0;
    const bool ref2 = loaded && langRef2Pop->count() > 0;
    const bool out = loaded && langOutPop->count() > 0;
    langRef1Pop->setEnabled(ref1);
    langRef2Pop->setEnabled(ref2);
    langOutPop->setEnabled(out);
    // One filled reference list is enough, but the destination needs a selected row. Right after a
    // load that found languages, all three popups are enabled and the button is not, since
    // langOutPop is at -1; choosing row 0 or higher enables it.
    saveToRBLBut->setEnabled((ref1 || ref2) && out && langOutPop->currentIndex() >= 0);
}

void MainWindow::saveToRBLBut_Action() {
    if (!mAllConstants) {
        throw NilObjectException("MainWindow.saveToRBLBut_Action: no project is loaded");
    }
    // The export comes first, so that a project without texts to translate gets no file.
    const auto set = mAllConstants->Export(selectedTag(langRef1Pop), selectedTag(langRef2Pop), selectedTag(langOutPop));
    // A null set means that the export itself failed; a set with no entries is a valid result with
    // nothing to write. They get different messages, and neither opens the dialog.
    if (!set) {
        QtUserInterface::ShowMessage("Export failed (1)");
        return;
    }
    if (set->EntryCount() == 0) {
        QtUserInterface::ShowMessage("This project has no texts to translate");
        return;
    }

    const auto type = FileTypesWendle::WendleFile();
    QStringList patterns;
    for (const std::string& extension : type->ExtensionList()) {
        patterns << "*" + qText(extension);
    }
    QFileDialog dialog(this, "Save");
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qText(type->Name) + " (" + patterns.join(' ') + ")");
    // Where the user has just opened the project.
    const auto projectFolder = mProjectFile ? mProjectFile->Parent() : nullptr;
    dialog.setDirectory(qPath((projectFolder ? projectFolder : FolderItem::DefaultFolder())->NativePath()));
    // Appended to a name typed without an extension.
    dialog.setDefaultSuffix("rbl");
    dialog.selectFile(kOutputFileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        SaveToRBL(*set, folderItem(dialog.selectedFiles().constFirst()));
    }
}

void MainWindow::SaveToRBL(const WendleTranslationSet& set, const std::shared_ptr<FolderItem>& file) {
    const auto group = set.Export();
    // A failed write is signalled by false, and its reason is then taken from the same group
    // object.
    if (!group->SaveToRBL(file)) {
        QtUserInterface::ShowMessage("RBL save failed: " + group->LastErrorMessage() + " (file: " +
                                     file->NativePath().string() + ")");
    }
}

bool MainWindow::ResolveWarnings(std::vector<std::shared_ptr<WendleTranslationTuple>>& tuples,
                                 const WendleConflictDictionary& defaultTextConflicts,
                                 const WendleConflictDictionary& translationConflicts) {
    // The temporary object holds mCancelled by reference, so a cancelled list is recorded in this
    // window and outlasts the call. `tuples` is edited in place, even when the result is false.
    return ConflictResolution(mCancelled, this).ResolveWarnings(tuples, defaultTextConflicts, translationConflicts);
}
