#pragma once
// The two texts of one translation conflict side by side: the translation file's on the left, the
// database's on the right, in read-only text areas that share the window's width equally. The
// conflict list creates one for each click on a conflict's name, fills the two areas and shows it
// modally; "Close", Return, Escape and the close box end it. Nothing is chosen here.

#include <QDialog>
#include <array>

class QResizeEvent;
class QTextEdit;

class WendleDetailedConflictWindow : public QDialog {
    Q_OBJECT

public:
    explicit WendleDetailedConflictWindow(QWidget* parent = nullptr);

    // The control array of the two text areas: 0 the left (translation file), 1 the right
    // (database). OutOfBoundsException for any other index.
    QTextEdit* TextArea1(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void PushButton1_Action();
    void Event_Open();
    // Both areas as wide as half the window less one and a half left margins; the right one keeps
    // the left one's margin to the right edge.
    void centerViews();

    std::array<QTextEdit*, 2> mTextArea1{};
};
