#pragma once
// The About box: a small fixed-size window with the product name, "for REALbasic", the version and
// a Close button (Return and Escape press it). File > Close closes it while it is in front. There
// is at most one at a time.

#include <QWidget>

class QKeyEvent;

class AboutWin : public QWidget {
    Q_OBJECT

public:
    // The About window that is open now or, when none is, a new one, built and shown.
    static AboutWin* Instance();
    // The About window that is open now; nullptr when none is.
    static AboutWin* Current();

    // Raises every push button of `w` lower than 20 pixels to 20, moving it up by half the
    // difference (rounded down) so that it grows about its middle. Other controls stay as they
    // are.
    static void AdjustControls(QWidget* w);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AboutWin();
    void Layout();
    void CreateControls();
    void PushButton1_Action();
    void StaticText4_Open();
    void PushButton2_Action();
    void AddMenuHandlers();
    void Event_Open();
    bool FileClose_Action();
};
