/*
 * Serves the library's user interface requests with Qt windows. Progress handles are thin wrappers
 * around the one ProgressWin: FetchProgressWindow creates that window when none is open, while
 * FrontmostProgressWindow only wraps one that exists. Several handles may refer to the same
 * window. ChooseFile and ShowMessage run their dialogs modally and return once the user has
 * answered.
 */
#include "app/QtUserInterface.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "app/AppVersion.h"
#include "app/ProgressWin.h"
#include "platform/FolderItem.h"

namespace {

// The library's handle on a ProgressWin. The window may go first (closed, or deleted as the
// application ends); the handle then does nothing, and its sink answers "stop".
class QtProgressWindow : public ProgressWindow {
public:
    // Needs a live window, because the sink is fetched from it here; ProgressSink then works
    // without touching the window again.
    explicit QtProgressWindow(ProgressWin* window)
        : mWindow(window), mSink(window->ProgressAwareCtrl1()) {}

    void Show() override {
        if (mWindow) {
            mWindow->show();
            // Raising and activating go with showing, since FrontmostProgressWindow recognises the
            // window only while it is the active one.
            mWindow->raise();
            mWindow->activateWindow();
        }
    }
    void Hide() override {
        if (mWindow) {
            mWindow->hide();
        }
    }
    void Close() override {
        if (mWindow) {
            mWindow->Close();
        }
    }
    std::shared_ptr<ProgressAware> ProgressSink() override { return mSink; }

private:
    // The window is watched, not owned: the pointer turns null when Qt deletes it. The sink is
    // shared, so it stays valid for readers that report after that.
    QPointer<ProgressWin> mWindow;
    std::shared_ptr<ProgressAwareCtrl> mSink;
};

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::shared_ptr<ProgressWindow> QtUserInterface::FetchProgressWindow() {
    return std::make_shared<QtProgressWindow>(ProgressWin::Instance());
}

std::shared_ptr<ProgressWindow> QtUserInterface::FrontmostProgressWindow() {
    ProgressWin* open = ProgressWin::Current();
    if (open == nullptr || QApplication::activeWindow() != open) {
        return nullptr;
    }
    return std::make_shared<QtProgressWindow>(open);
}

std::shared_ptr<FolderItem> QtUserInterface::ChooseFile(const OpenFileRequest& request) {
    QFileDialog dialog(nullptr, qText(request.title));
    dialog.setObjectName("ChooseFileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // With no folder, or one whose path is empty, the dialog keeps Qt's own starting directory.
    // Paths pass through decodeName and encodeName because they are in the file system's encoding,
    // whereas captions are UTF-8.
    if (request.initialFolder && !request.initialFolder->NativePath().empty()) {
        dialog.setDirectory(QFile::decodeName(request.initialFolder->NativePath().c_str()));
    }
    if (!request.actionCaption.empty()) {
        dialog.setLabelText(QFileDialog::Accept, qText(request.actionCaption));
    }
    if (!request.cancelCaption.empty()) {
        dialog.setLabelText(QFileDialog::Reject, qText(request.cancelCaption));
    }
    // The list is tested even after acceptance, since constFirst must not be called on an empty
    // one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return nullptr;
    }
    return FolderItem::FromPath(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

void QtUserInterface::ShowMessage(const std::string& text) {
    QMessageBox box;
    box.setObjectName("MessageBox");
    box.setWindowTitle(AppVersion::ProductName);
    // File names or reasons in the text may contain "<", which Qt could otherwise take for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(qText(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
