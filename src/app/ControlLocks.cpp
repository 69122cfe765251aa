/*
 * Keeps controls anchored while their container is resized. Place records a control with its
 * rectangle, its locks and the container's size at that moment; the event filter on the container
 * then moves every recorded rectangle by the size change since it was last computed. The unclamped
 * rectangle is carried from step to step, so a control squeezed to nothing regains its exact size
 * when the container grows back.
 */
#include "app/ControlLocks.h"

#include <QEvent>
#include <algorithm>

#include "platform/RuntimeException.h"

namespace {

// One axis: the control's start and length for a container that grew by `delta`.
void followAxis(int& start, int& length, bool lockNear, bool lockFar, int delta) {
    // In a container widened by 69, a control 178 wide and locked to both edges becomes 247 wide;
    // one at 290 locked to the far edge only moves to 359.
    if (lockFar && lockNear) {
        length += delta;
    } else if (lockFar) {
        start += delta;
    }
}

QRect clamped(const QRect& rect) {
    return {rect.x(), rect.y(), std::max(rect.width(), 0), std::max(rect.height(), 0)};
}

}  // namespace

QRect LockedGeometry(const QRect& rect, Qt::Edges locks, const QSize& oldSize, const QSize& newSize) {
    int x = rect.x(), width = rect.width(), y = rect.y(), height = rect.height();
    followAxis(x, width, locks.testFlag(Qt::LeftEdge), locks.testFlag(Qt::RightEdge),
               newSize.width() - oldSize.width());
    followAxis(y, height, locks.testFlag(Qt::TopEdge), locks.testFlag(Qt::BottomEdge),
               newSize.height() - oldSize.height());
    return {x, y, width, height};
}

ControlLocks::ControlLocks(QWidget* container) : QObject(container), mContainer(container) {
    if (container == nullptr) {
        throw NilObjectException("ControlLocks needs a container");
    }
    container->installEventFilter(this);
}

void ControlLocks::Place(QWidget* control, const QRect& rect, Qt::Edges locks) {
    if (control == nullptr) {
        throw NilObjectException("ControlLocks::Place needs a control");
    }
    const QRect applied = clamped(rect);
    control->setGeometry(applied);
    mPlaced.push_back({control, locks, rect, applied, mContainer->size()});
}

bool ControlLocks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mContainer && event->type() == QEvent::Resize) {
        followContainer();
    }
    // Only observes: returning true would keep the resize event from the container itself.
    return false;
}

void ControlLocks::followContainer() {
    const QSize size = mContainer->size();
    // A deleted control leaves a null QPointer, which the loop below would dereference.
    std::erase_if(mPlaced, [](const Placed& placed) { return placed.control.isNull(); });
    for (Placed& placed : mPlaced) {
        // A control moved by other code since (AdjustControls, say) keeps that move.
        const QRect from = placed.control->geometry() == placed.applied ? placed.rect : placed.control->geometry();
        placed.rect = LockedGeometry(from, placed.locks, placed.containerSize, size);
        placed.applied = clamped(placed.rect);
        placed.containerSize = size;
        placed.control->setGeometry(placed.applied);
    }
}
