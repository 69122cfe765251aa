/*
 * Checks how controls follow their window when its size changes: first the plain calculation from
 * two window sizes, then the live object that applies it to child widgets. The live tests flush
 * events after resizing, before they read the geometry.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "AppTestSupport.h"
#include "app/ControlLocks.h"

namespace {

TEST(LockedGeometry, FollowsTheLockedEdges) {
    const QRect at(20, 30, 100, 20);
    const QSize from(400, 200), to(450, 260);  // 50 wider, 60 higher
    struct Case {
        Qt::Edges locks;
        QRect expected;
    };
    // A right or bottom lock alone moves the control: 20 + 50 = 70, 30 + 60 = 90. Opposite locks
    // together stretch it: 100 + 50 = 150, 20 + 60 = 80. No lock acts like left and top.
    const Case cases[] = {
        {Qt::LeftEdge | Qt::TopEdge, {20, 30, 100, 20}},
        {Qt::RightEdge | Qt::BottomEdge, {70, 90, 100, 20}},
        {Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge, {20, 90, 150, 20}},
        {Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, {20, 30, 150, 80}},
        {{}, {20, 30, 100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.locks));
        EXPECT_EQ(LockedGeometry(at, c.locks, from, to), c.expected);
    }
}

class ControlLocksTest : public AppTest {};

TEST_F(ControlLocksTest, ShrinkingBelowTheLayoutAndGrowingBackRestoresIt) {
    QWidget window;
    window.resize(200, 100);
    auto* stretched = new QWidget(&window);
    auto* locks = new ControlLocks(&window);
    locks->Place(stretched, {20, 10, 100, 20}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    window.show();

    window.resize(64, 100);  // 136 narrower: the control would be -36 wide
    FlushEvents();
    EXPECT_EQ(stretched->width(), 0);
    // Growing by 136 from the clipped width of 0 would give 136, so the 100 must come from the
    // unclipped layout.
    window.resize(200, 100);
    FlushEvents();
    EXPECT_EQ(stretched->geometry(), QRect(20, 10, 100, 20));
}

TEST_F(ControlLocksTest, KeepsAMoveMadeByOtherCode) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new QWidget(&window);
    auto* locks = new ControlLocks(&window);
    locks->Place(button, {100, 70, 80, 17}, Qt::RightEdge | Qt::BottomEdge);
    window.show();
    FlushEvents();

    button->setGeometry(100, 69, 80, 20);  // as AdjustControls does
    window.resize(220, 110);
    FlushEvents();
    // Moved by 20 and 10 from where the other code put it; the placed rectangle would have given a
    // top of 80 and a height of 17.
    EXPECT_EQ(button->geometry(), QRect(120, 79, 80, 20));
}

}  // namespace
