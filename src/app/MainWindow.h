#pragma once
// The main window, in its first form: the window with the menu bar that start-up shows, closed by
// File > Close, showing the name of the document it was last asked to open. Loading projects and
// writing translation files come with the full window, which takes this one's place.

#include <QMainWindow>
#include <memory>

class FolderItem;
class QLabel;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The main window that is open now or, when none is, a new one, built and shown.
    static MainWindow* Instance();
    // The main window that is open now; nullptr when none is.
    static MainWindow* Current();

    // Takes `file` as the window's document (the only entry for a load).
    void OpenFile(const std::shared_ptr<FolderItem>& file);

private:
    MainWindow();
    bool FileClose_Action();

    QLabel* mFileTxt;
};
