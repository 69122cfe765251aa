#pragma once
// The conflict list: the conflicts of one kind between a translation file and a translations
// database, one row each, with the file's and the database's texts in two check-box columns (the
// last two). A click in either column chooses that side for every row at once; OK, enabled once a
// side is chosen, or Cancel ends the window. A click on another cell shows the row's two texts in
// a WendleDetailedConflictWindow. The list applies no click behaviour of its own: no row is
// selected and no check box toggled by a click. The window has no close box.
//
// The creator fills it (SetIntroText, SetColumns, SetCheckBoxColumn, AddRow, SetCell), runs it
// with exec() and reads Cancelled and ChosenLeft afterwards.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class WendleWarningsWindow : public QDialog {
    Q_OBJECT

public:
    explicit WendleWarningsWindow(QWidget* parent = nullptr);

    // True once Cancel (or the cancel key) ended the window.
    bool Cancelled() const noexcept { return mCancelled; }
    // After a click in a check-box column: whether it was the left one (the translation file's
    // side) rather than the right one (the database's).
    bool ChosenLeft() const noexcept { return mChosenLeft; }

    void SetIntroText(const QString& text);
    // As many columns as headings, headed by them; the list starts with three empty headings.
    void SetColumns(const QStringList& headings);
    // The column's cells show check boxes, unchecked until a click in a check-box column.
    void SetCheckBoxColumn(int column);
    // Appends a row whose first cell reads `firstCell`; its index.
    int AddRow(const QString& firstCell);
    // OutOfBoundsException for a cell outside the list.
    void SetCell(int row, int column, const QString& text);

    // Shows the window with four rows "1" to "4", modally; when it ends, the application quits.
    void Test();

protected:
    // The cancel key presses Cancel (QDialog's own reject would end the window uncancelled).
    void reject() override;

private:
    void Layout();
    void CreateControls();
    // Answers True: the click is handled, and the list does nothing of its own with it.
    bool theList_CellClick(int row, int column);
    void okBut_Action();
    void cancelBut_Action();

    void setCheck(int row, int column, bool checked);

    bool mCancelled = false;
    bool mChosenLeft = false;
    std::vector<int> mCheckBoxColumns;

    QTreeWidget* theList = nullptr;
    QPushButton* okBut = nullptr;
    QPushButton* cancelBut = nullptr;
    QLabel* introTxt = nullptr;
};
