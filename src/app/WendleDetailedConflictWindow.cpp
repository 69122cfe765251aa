/*
 * Builds a dialog with two read-only text areas and keeps them equally wide whenever the window
 * changes size. The constructor's order matters: centerViews reads the areas' geometry, so the
 * controls must exist before Event_Open calls it. It changes only horizontal measures and leaves
 * top and height as they are. The texts are put in from outside, through TextArea1.
 */
#include "app/WendleDetailedConflictWindow.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>
#include <algorithm>

#include "app/ControlLocks.h"
#include "app/Guarded.h"
#include "platform/RuntimeException.h"

namespace {

QTextEdit* readOnlyTextArea(QWidget* parent, int index) {
    auto* area = new QTextEdit(parent);
    area->setObjectName("TextArea1");
    // Both areas carry the same object name; this property tells them apart.
    area->setProperty("index", index);
    area->setReadOnly(true);
    // Tab moves on to the next control, so the keyboard can leave the area.
    area->setTabChangesFocus(true);
    area->setLineWrapMode(QTextEdit::NoWrap);  // the horizontal scroll bar shows long lines
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = area->palette();
    // Ground and text colour are set together, so that a dark theme cannot put light text on
    // white.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    area->setPalette(palette);
    return area;
}

}  // namespace

WendleDetailedConflictWindow::WendleDetailedConflictWindow(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
    Event_Open();
}

void WendleDetailedConflictWindow::Layout() {
    setObjectName("WendleDetailedConflictWindow");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle("Untitled");
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(600, 400);
}

// In the order of creation, which is also the keyboard focus order.
void WendleDetailedConflictWindow::CreateControls() {
    auto* locks = new ControlLocks(this);
    // The right edge is left out because centerViews sets both widths itself.
    const Qt::Edges areaLocks = Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge;
    mTextArea1[0] = readOnlyTextArea(this, 0);
    locks->Place(mTextArea1[0], {20, 14, 270, 336}, areaLocks);
    mTextArea1[1] = readOnlyTextArea(this, 1);
    locks->Place(mTextArea1[1], {302, 14, 278, 336}, areaLocks);

    auto* close = new QPushButton("Close", this);
    close->setObjectName("PushButton1");
    close->setDefault(true);  // Escape presses it too (QDialog::reject hides the window, as it does)
    locks->Place(close, {500, 362, 80, 20}, Qt::RightEdge | Qt::BottomEdge);
    connect(close, &QPushButton::clicked, this, Guarded([this] { PushButton1_Action(); }));
}

QTextEdit* WendleDetailedConflictWindow::TextArea1(int index) const {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index. The
    // area returned stays owned by this window.
    if (index < 0 || index >= static_cast<int>(mTextArea1.size())) {
        throw OutOfBoundsException("TextArea1: no member " + std::to_string(index));
    }
    return mTextArea1[static_cast<size_t>(index)];
}

// Hiding a dialog ends its exec but does not delete it, so a caller may keep it on the stack and
// still read it afterwards.
void WendleDetailedConflictWindow::PushButton1_Action() { hide(); }

void WendleDetailedConflictWindow::Event_Open() { centerViews(); }

// Qt reports a live resize and its end alike, as resize events.
void WendleDetailedConflictWindow::resizeEvent(QResizeEvent* event) {
    // The resize in Layout comes before the areas exist, yet does not lead here too early: Qt
    // holds the event of a hidden window back until it is shown.
    QDialog::resizeEvent(event);
    RunGuarded([this] { centerViews(); });
}

void WendleDetailedConflictWindow::centerViews() {
    const int windowWidth = width();
    const int margin = mTextArea1[0]->x();
    // With a window 600 wide and a margin of 20, each area gets 300 - 30 = 270. The left one spans
    // 20 to 290 and the right one starts at 600 - 20 - 270 = 310, so the gap equals the margin. An
    // odd width adds its spare pixel to the gap. The lower bound of 0 keeps a very narrow window
    // from giving a negative width.
    const int areaWidth = std::max(0, static_cast<int>(windowWidth / 2 - 1.5 * margin));
    QRect left = mTextArea1[0]->geometry();
    left.setWidth(areaWidth);
    mTextArea1[0]->setGeometry(left);
    QRect right = mTextArea1[1]->geometry();
    right.setRect(windowWidth - margin - areaWidth, right.y(), areaWidth, right.height());
    mTextArea1[1]->setGeometry(right);
}
