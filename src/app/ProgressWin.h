#pragma once
// The progress window of a project load: a bar for the main project file and a Stop button. The
// window's sink (ProgressAwareCtrl1) is what the load's readers report to; it is the only place
// where the user interface runs while a parse is under way. At most one exists at a time.
//
// It is application-modal while shown, so the pump cannot hand the user the other windows, and
// the user cannot close it: only Close, which the load calls when its parse has ended, ends it.

#include <QWidget>
#include <memory>

#include "app/ProgressAwareCtrl.h"

class QCloseEvent;
class QKeyEvent;
class QProgressBar;
class QPushButton;

class ProgressWin : public QWidget {
    Q_OBJECT

public:
    // At most one report in this many microseconds moves the bar and pumps events.
    static constexpr double ProgressInterval = 50'000;

    // The progress window that is open now or, when none is, a new one, built and hidden.
    static ProgressWin* Instance();
    // The progress window that is open now; nullptr when none is.
    static ProgressWin* Current();

    ~ProgressWin() override;

    // The window's progress sink. It stays callable after the window has gone and then answers
    // False (stop) to every report.
    const std::shared_ptr<ProgressAwareCtrl>& ProgressAwareCtrl1() const noexcept { return mProgressAwareCtrl1; }

    // Ends the window: hidden now, deleted on the event loop; the next Instance() makes a fresh
    // one with its Stop state cleared. Raises nothing.
    void Close() noexcept;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ProgressWin();
    void Layout();
    void CreateControls();
    void PushButton1_Action();
    bool ProgressAwareCtrl1_ProgressUpdate_(int64_t current, int64_t total, bool isExternalFile,
                                            const std::string& message);
    // Moves the bar (main file only) and pumps pending events when the interval has passed since
    // the last pump; answers whether the parse may go on, on every call.
    bool myProgressUpdate(int64_t current, int64_t total, bool isExternalFile, const std::string& message);

    QPushButton* mPushButton1 = nullptr;
    QProgressBar* mProgressBar1 = nullptr;
    std::shared_ptr<ProgressAwareCtrl> mProgressAwareCtrl1 = std::make_shared<ProgressAwareCtrl>();
    bool stopped = false;           // the user pressed Stop; never reset within the window's life
    double nextProgressTime = 0;    // clock reading after which the next update may run
    bool mClosing = false;
};
