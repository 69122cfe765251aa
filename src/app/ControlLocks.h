#pragma once
// Window layouts give each control a rectangle in its container and the container's edges to which
// it stays anchored. ControlLocks places the controls and keeps those anchors as the container is
// resized, so that layouts stay tables of numbers rather than resize code in every window.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

// Where a control's rectangle goes when its container changes from oldSize to newSize. Per axis: a
// control locked to both edges stretches with the container, one locked to the far edge only
// (right, bottom) moves with it, and any other stays where it is. The result may have a negative
// size when the container shrinks below the layout's; callers clamp it for display.
QRect LockedGeometry(const QRect& rect, Qt::Edges locks, const QSize& oldSize, const QSize& newSize);

class ControlLocks : public QObject {
public:
    // Watches `container`, which owns this object.
    explicit ControlLocks(QWidget* container);

    // Sets `control`'s geometry to `rect` (in the container's coordinates) and keeps it anchored to
    // `locks` from now on. The control must be a child of the container.
    void Place(QWidget* control, const QRect& rect, Qt::Edges locks);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        Qt::Edges locks;
        QRect rect;     // unclamped, may hold a negative size while the container is small
        QRect applied;  // what was last set on the control
        QSize containerSize;
    };
    void followContainer();

    QWidget* mContainer;
    std::vector<Placed> mPlaced;
};
