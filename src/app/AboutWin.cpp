/*
 * Builds the About box as a single window that Qt deletes when it closes. Instance creates it on
 * demand, and the constructor then works in a fixed order: window properties, controls, menu
 * handlers, button heights. The Close button, the keys and the menu command all end in close(),
 * after which the pointer kept here turns null and the next Instance call builds a new window. The
 * application object must exist first, since its version text is read during construction.
 */
#include "app/AboutWin.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "app/App.h"
#include "app/AppVersion.h"
#include "app/ControlLocks.h"
#include "app/Guarded.h"
#include "app/MainMenuBar.h"
#include "app/MenuHandlers.h"
#include "platform/RuntimeException.h"

namespace {

// Does not own the window: WA_DeleteOnClose has Qt delete it, and the QPointer then reads as null.
// A plain pointer would dangle, and Instance and Current would hand it out.
QPointer<AboutWin> gOpen;

constexpr int MinimumButtonHeight = 20;

QLabel* centredLine(QWidget* parent, const char* name, const QString& text) {
    auto* line = new QLabel(text, parent);
    // Object names are lookup keys as well: StaticText4_Open finds its label and keyPressEvent its
    // button by name, so a renamed control must be renamed there too.
    line->setObjectName(name);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    line->setPalette(palette);
    return line;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(name);
    return pushButton;
}

}  // namespace

AboutWin* AboutWin::Instance() {
    if (gOpen.isNull()) {
        // gOpen is assigned only once the constructor has returned; if that throws, it stays null
        // and the next call tries again.
        gOpen = new AboutWin();
        gOpen->show();
    }
    return gOpen.data();
}

AboutWin* AboutWin::Current() { return gOpen.data(); }

AboutWin::AboutWin() : QWidget(nullptr, Qt::Window) {
    Layout();
    CreateControls();
    AddMenuHandlers();
    Event_Open();
}

void AboutWin::Layout() {
    setObjectName("AboutWin");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle("About");
    setFixedSize(257, 248);
}

// In the order of creation, which is also the keyboard focus order.
void AboutWin::CreateControls() {
    auto* locks = new ControlLocks(this);
    const Qt::Edges lineLocks = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge;
    const Qt::Edges buttonLocks = Qt::LeftEdge | Qt::BottomEdge;

    locks->Place(centredLine(this, "StaticText1", "for REALbasic"), {20, 38, 217, 20}, lineLocks);

    QPushButton* close = button(this, "PushButton1", "Close");
    close->setDefault(true);  // with Escape (keyPressEvent) it is also the cancel button
    locks->Place(close, {157, 212, 80, 20}, buttonLocks);
    connect(close, &QPushButton::clicked, this, Guarded([this] { PushButton1_Action(); }));

    locks->Place(centredLine(this, "StaticText4", "version "), {20, 62, 217, 20}, lineLocks);

    QLabel* product = centredLine(this, "StaticText5", AppVersion::ProductName);
    QFont bold = product->font();
    bold.setBold(true);
    bold.setUnderline(true);
    product->setFont(bold);
    locks->Place(product, {20, 14, 217, 20}, lineLocks);

    QPushButton* moreInfo = button(this, "PushButton2", "More Info");
    moreInfo->setVisible(false);  // nothing shows it
    locks->Place(moreInfo, {20, 212, 102, 20}, buttonLocks);
    connect(moreInfo, &QPushButton::clicked, this, Guarded([this] { PushButton2_Action(); }));

    // Must follow the creation of StaticText4, which it looks up among the children. It appends to
    // the label's text: "version " becomes "version 0.1.0" when the application reports 0.1.0.
    StaticText4_Open();
}

void AboutWin::PushButton1_Action() { close(); }

void AboutWin::StaticText4_Open() {
    const App* app = App::Instance();
    if (app == nullptr) {
        throw NilObjectException("The About window needs the application object");
    }
    auto* version = findChild<QLabel*>("StaticText4");
    version->setText(version->text() + QString::fromStdString(app->ShortVersion()));
}

void AboutWin::PushButton2_Action() {
    QDesktopServices::openUrl(QUrl(AppVersion::MoreInfoUrl));
    close();
}

void AboutWin::AddMenuHandlers() {
    MenuHandlers::Add(this, "FileClose", [this] { return FileClose_Action(); });
    MainMenuBar::Instance().AttachShortcuts(this);
}

void AboutWin::Event_Open() { AdjustControls(this); }

bool AboutWin::FileClose_Action() {
    close();
    return false;
}

void AboutWin::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // A click, rather than a direct close(), sends the keys through the same guarded slot
            // as the mouse.
            findChild<QPushButton*>("PushButton1")->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void AboutWin::AdjustControls(QWidget* w) {
    if (w == nullptr) {
        throw NilObjectException("AdjustControls needs a window");
    }
    const QList<QPushButton*> buttons = w->findChildren<QPushButton*>();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        QPushButton* pushButton = *it;
        // A button 15 pixels high at y 100 gives d = 5 and d / 2 = 2, so it moves to y 98 and its
        // lower edge goes from 115 to 118. At 20 pixels or more d is not positive and the button
        // is left alone.
        const int d = MinimumButtonHeight - pushButton->height();
        if (d > 0) {
            const QRect at = pushButton->geometry();
            pushButton->setGeometry(at.x(), at.y() - d / 2, at.width(), MinimumButtonHeight);
        }
    }
}
