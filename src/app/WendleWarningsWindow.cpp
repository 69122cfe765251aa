/*
 * Lists conflicts and lets the user choose one of the last two columns for all rows at once. The
 * caller sets the columns, then the check box columns and rows, and runs the dialog. CellClickList
 * passes left clicks on cells to theList_CellClick, which opens the detail window or records the
 * chosen side and enables OK. Both buttons merely hide the window; the outcome stays in
 * mChosenLeft and mCancelled.
 */
#include "app/WendleWarningsWindow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>
#include <utility>

#include "app/ControlLocks.h"
#include "app/Guarded.h"
#include "app/WendleDetailedConflictWindow.h"
#include "platform/RuntimeException.h"

namespace {

// A list box whose clicks on cells go to a handler first; a click that the handler answers True
// for is not seen by the list (no selection, no check box toggled, no drag).
class CellClickList : public QTreeWidget {
public:
    using CellClick = std::function<bool(int row, int column)>;

    CellClickList(QWidget* parent, CellClick handler) : QTreeWidget(parent), mHandler(std::move(handler)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!handled(event)) QTreeWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt reports the second press of a double click here instead of as a press, so a quick
        // second click also goes to the handler first.
        if (!handled(event)) QTreeWidget::mouseDoubleClickEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // After a press that the handler took, moves with the button held would otherwise let the
        // list begin a selection it has no press for.
        if (!mSwallowing) QTreeWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (mSwallowing) {
            mSwallowing = false;
            event->accept();
            return;
        }
        QTreeWidget::mouseReleaseEvent(event);
    }

private:
    bool handled(QMouseEvent* event) {
        const QModelIndex cell = indexAt(event->position().toPoint());
        // Other mouse buttons and clicks on the empty area below the rows go to the list as usual,
        // so the handler gets only valid rows and columns.
        if (event->button() != Qt::LeftButton || !cell.isValid()) {
            return false;
        }
        bool handled = true;  // a handler that raised has been reported; the list stays out of it
        RunGuarded([&] { handled = mHandler(cell.row(), cell.column()); });
        mSwallowing = handled;
        if (handled) event->accept();
        return handled;
    }

    CellClick mHandler;
    bool mSwallowing = false;  // the rest of a click that the handler took
};

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(name);
    pushButton->setAutoDefault(false);  // Return presses the default button only, whatever has the focus
    return pushButton;
}

}  // namespace

WendleWarningsWindow::WendleWarningsWindow(QWidget* parent) : QDialog(parent) {
    Layout();
    CreateControls();
}

void WendleWarningsWindow::Layout() {
    setObjectName("WendleWarningsWindow");
    // No close box: OK and Cancel are the only ways out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle("Conflicts");
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(600, 400);
}

// In the order of creation, which is also the keyboard focus order.
void WendleWarningsWindow::CreateControls() {
    auto* locks = new ControlLocks(this);

    // The handler captures the window, which is sound because the list is its child and goes with
    // it.
    theList = new CellClickList(this, [this](int row, int column) { return theList_CellClick(row, column); });
    theList->setObjectName("theList");
    theList->setColumnCount(3);
    theList->setHeaderLabels({"", "", ""});
    theList->setRootIsDecorated(false);
    theList->setItemsExpandable(false);
    // Rows are addressed by the index AddRow returned, so their order must not change; sorting
    // would make SetCell write into the wrong conflict.
    theList->setSortingEnabled(false);
    theList->header()->setSectionsMovable(false);
    theList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    theList->setSelectionMode(QAbstractItemView::SingleSelection);
    theList->setDragEnabled(false);
    locks->Place(theList, {20, 76, 567, 273}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    okBut = button(this, "okBut", "OK");
    okBut->setDefault(true);
    // Disabled until theList_CellClick records a side, so OK cannot be pressed, by mouse or
    // Return, without a choice.
    okBut->setEnabled(false);
    locks->Place(okBut, {507, 361, 80, 20}, Qt::LeftEdge | Qt::TopEdge);
    connect(okBut, &QPushButton::clicked, this, Guarded([this] { okBut_Action(); }));

    cancelBut = button(this, "cancelBut", "Cancel");
    locks->Place(cancelBut, {415, 361, 80, 20}, Qt::LeftEdge | Qt::TopEdge);
    connect(cancelBut, &QPushButton::clicked, this, Guarded([this] { cancelBut_Action(); }));

    introTxt = new QLabel("The following items have mismatched ...", this);
    introTxt->setObjectName("introTxt");
    introTxt->setWordWrap(true);
    introTxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = introTxt->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    introTxt->setPalette(palette);
    locks->Place(introTxt, {20, 14, 567, 50}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
}

void WendleWarningsWindow::SetIntroText(const QString& text) { introTxt->setText(text); }

// Comes before SetCheckBoxColumn and SetCell, which check their column against the count set here.
// The last two headings must be the two sides to choose from, since theList_CellClick finds them
// by position; two columns is therefore the minimum.
void WendleWarningsWindow::SetColumns(const QStringList& headings) {
    theList->setColumnCount(static_cast<int>(headings.size()));
    theList->setHeaderLabels(headings);
}

void WendleWarningsWindow::SetCheckBoxColumn(int column) {
    if (column < 0 || column >= theList->columnCount()) {
        throw OutOfBoundsException("theList: no column " + std::to_string(column));
    }
    // May be called before or after rows are added: rows already present get their box in the loop
    // below, later ones in AddRow. Setting a state, even unchecked, is what makes Qt draw a box in
    // the cell.
    mCheckBoxColumns.push_back(column);
    for (int row = 0; row < theList->topLevelItemCount(); ++row) {
        setCheck(row, column, false);
    }
}

int WendleWarningsWindow::AddRow(const QString& firstCell) {
    // Creating the item with the list as parent appends it, so the first row gets index 0 and the
    // next 1. The list owns the item.
    auto* item = new QTreeWidgetItem(theList, QStringList{firstCell});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);  // not checkable by the user
    const int row = theList->indexOfTopLevelItem(item);
    for (const int column : mCheckBoxColumns) {
        setCheck(row, column, false);
    }
    return row;
}

void WendleWarningsWindow::SetCell(int row, int column, const QString& text) {
    QTreeWidgetItem* item = theList->topLevelItem(row);
    // topLevelItem answers null for a negative or too large row, so the null test is the row's
    // range check.
    if (item == nullptr || column < 0 || column >= theList->columnCount()) {
        throw OutOfBoundsException("theList: no cell (" + std::to_string(row) + ", " + std::to_string(column) + ")");
    }
    item->setText(column, text);
}

void WendleWarningsWindow::setCheck(int row, int column, bool checked) {
    // The row is not checked here: it must exist, as it does for callers that loop over the rows
    // or have just added one.
    theList->topLevelItem(row)->setCheckState(column, checked ? Qt::Checked : Qt::Unchecked);
}

bool WendleWarningsWindow::theList_CellClick(int row, int column) {
    const int columns = theList->columnCount();
    // The sides are counted from the end. With three columns left is 1 and right is 2, so a click
    // in column 0 opens the details; with four, columns 0 and 1 do.
    const int left = columns - 2, right = columns - 1;
    if (column < left) {
        WendleDetailedConflictWindow detail(this);
        // Set as plain text, so that markup in a translation is shown literally and can be
        // compared character by character.
        detail.TextArea1(0)->setPlainText(theList->topLevelItem(row)->text(left));
        detail.TextArea1(1)->setPlainText(theList->topLevelItem(row)->text(right));
        detail.exec();
        return true;
    }
    const int other = column == left ? right : left;
    // The choice covers the whole list, whichever row was clicked. With three columns, a click in
    // column 2 clears column 1 and ticks column 2 in every row. Clicking the ticked side again
    // leaves it ticked, as with radio buttons.
    for (int each = 0; each < theList->topLevelItemCount(); ++each) {
        setCheck(each, other, false);
        setCheck(each, column, true);
    }
    // Meaningful only once a side has been clicked, which is also when OK becomes available.
    mChosenLeft = column == left;
    okBut->setEnabled(true);
    return true;
}

void WendleWarningsWindow::okBut_Action() { hide(); }

void WendleWarningsWindow::cancelBut_Action() {
    // This flag tells Cancel from OK, because hiding the dialog gives exec no accepted result in
    // either case.
    mCancelled = true;
    hide();
}

void WendleWarningsWindow::reject() {
    // Escape arrives here. Going through the button runs cancelBut_Action, so mCancelled is set;
    // the base class's reject would hide the window without it. The visibility test keeps a window
    // that OK has already hidden from being marked as cancelled.
    if (isVisible()) cancelBut->click();
}

void WendleWarningsWindow::Test() {
    for (const char* first : {"1", "2", "3", "4"}) {
        AddRow(first);
    }
    exec();
    // Ends the whole application once the dialog closes, so this suits a trial run only, not a
    // session with other work open.
    QCoreApplication::quit();
}
