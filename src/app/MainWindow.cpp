#include "app/MainWindow.h"

#include <QLabel>
#include <QPointer>

#include "app/ControlLocks.h"
#include "app/MainMenuBar.h"
#include "app/MenuHandlers.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"

namespace {
QPointer<MainWindow> gOpen;
}

MainWindow* MainWindow::Instance() {
    if (gOpen.isNull()) {
        gOpen = new MainWindow();
        gOpen->show();
    }
    return gOpen.data();
}

MainWindow* MainWindow::Current() { return gOpen.data(); }

MainWindow::MainWindow() {
    setObjectName("MainWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setMenuBar(MainMenuBar::Instance().NewMenuBar(this));
    setWindowTitle("Export to Wendle");

    auto* content = new QWidget(this);
    setCentralWidget(content);
    content->resize(431, 226);
    resize(431, 226 + menuBar()->sizeHint().height());
    auto* locks = new ControlLocks(content);
    mFileTxt = new QLabel("Drop file here", content);
    mFileTxt->setObjectName("fileTxt");
    locks->Place(mFileTxt, {32, 41, 369, 20}, Qt::LeftEdge | Qt::TopEdge);

    MenuHandlers::Add(this, "FileClose", [this] { return FileClose_Action(); });
}

void MainWindow::OpenFile(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        throw NilObjectException("MainWindow::OpenFile needs a file");
    }
    mFileTxt->setText(QString::fromStdString(file->Name()));
}

bool MainWindow::FileClose_Action() {
    close();
    return true;
}
