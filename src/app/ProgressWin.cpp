#include "app/ProgressWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "app/ControlLocks.h"
#include "app/Guarded.h"
#include "platform/Clock.h"

namespace {

QPointer<ProgressWin> gOpen;

// Reports carry 64-bit positions; the bar takes int.
int barNumber(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ProgressWin* ProgressWin::Instance() {
    if (gOpen.isNull()) {
        gOpen = new ProgressWin();
    }
    return gOpen.data();
}

ProgressWin* ProgressWin::Current() { return gOpen.data(); }

ProgressWin::ProgressWin() : QWidget(nullptr, Qt::Dialog) {
    Layout();
    CreateControls();
}

ProgressWin::~ProgressWin() {
    // A parse may still hold the sink; from now on it is told to stop.
    mProgressAwareCtrl1->SetProgressUpdateHandler({});
}

void ProgressWin::Layout() {
    setObjectName("ProgressWin");
    setAttribute(Qt::WA_DeleteOnClose);
    // A movable modal dialog: a title bar, no close, minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle("Kelto Tool Progress");
    setFixedSize(327, 67);
}

void ProgressWin::CreateControls() {
    auto* locks = new ControlLocks(this);

    mPushButton1 = new QPushButton("Stop", this);
    mPushButton1->setObjectName("PushButton1");
    mPushButton1->setAutoDefault(false);
    locks->Place(mPushButton1, {244, 24, 72, 20}, Qt::TopEdge | Qt::RightEdge);
    connect(mPushButton1, &QPushButton::clicked, this, Guarded([this] { PushButton1_Action(); }));

    mProgressBar1 = new QProgressBar(this);
    mProgressBar1->setObjectName("ProgressBar1");
    mProgressBar1->setRange(0, 100);
    mProgressBar1->setValue(0);
    mProgressBar1->setTextVisible(false);
    locks->Place(mProgressBar1, {11, 25, 221, 20}, Qt::TopEdge | Qt::LeftEdge);

    setTabOrder(mPushButton1, mProgressBar1);

    // The window goes before the sink may: the handler reaches it only while it exists.
    QPointer<ProgressWin> self(this);
    mProgressAwareCtrl1->SetProgressUpdateHandler(
        [self](int64_t current, int64_t total, bool isExternalFile, const std::string& message) {
            return self && self->ProgressAwareCtrl1_ProgressUpdate_(current, total, isExternalFile, message);
        });
}

void ProgressWin::PushButton1_Action() { stopped = true; }

bool ProgressWin::ProgressAwareCtrl1_ProgressUpdate_(int64_t current, int64_t total, bool isExternalFile,
                                                     const std::string& message) {
    return myProgressUpdate(current, total, isExternalFile, message);
}

bool ProgressWin::myProgressUpdate(int64_t current, int64_t total, bool isExternalFile, const std::string&) {
    if (nextProgressTime < Clock::Microseconds()) {
        if (!isExternalFile) {
            const int maximum = std::max(barNumber(total), 0);
            if (mProgressBar1->maximum() != maximum) {
                mProgressBar1->setMaximum(maximum);
            }
            // Qt ignores a value outside the range; the end (a negative position) and overshoots
            // show as a full bar.
            const int value = current < 0 ? mProgressBar1->maximum()
                                          : std::min(barNumber(current), mProgressBar1->maximum());
            if (mProgressBar1->value() != value) {
                mProgressBar1->setValue(value);
            }
            mProgressBar1->update();
        }
        // The pump may close or delete this window (the application quitting); note that first.
        QPointer<ProgressWin> self(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!self) {
            return false;
        }
        nextProgressTime = Clock::Microseconds() + ProgressInterval;
    }
    return !stopped;
}

void ProgressWin::Close() noexcept {
    mClosing = true;
    close();
}

void ProgressWin::closeEvent(QCloseEvent* event) {
    // A shown window belongs to a running parse: only the load that showed it ends it. A hidden
    // one (left by a load without user interface) may go, as when the application quits.
    if (!mClosing && isVisible()) {
        event->ignore();
        return;
    }
    if (gOpen == this) {
        gOpen = nullptr;
    }
    event->accept();
}

void ProgressWin::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; here it does nothing. Stop is pressed, not keyed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWin::showEvent(QShowEvent* event) {
    // Over the window that was in front when the load began.
    QWidget* parent = QApplication::activeWindow();
    if (parent != nullptr && parent != this) {
        move(parent->frameGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}
