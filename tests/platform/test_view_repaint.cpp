// SPDX-License-Identifier: GPL-3.0-or-later
// What a drawing context reports as drawn, and the part of a view's window repainted for it.
#include "platform/dc.h"
#include "platform/view.h"
#include "changed_bounds.h"
#include "test_view_recording.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct DrawCase {
    std::string name;
    std::function<void(CDC &)> draw;
    bool changes; // whether any pixel changes
};

} // namespace

// Every pixel a drawing operation changes lies inside the reported rectangle, which stays
// inside the surface and is empty when nothing could be drawn.
TEST(DcDirtyRect, CoversEveryChangedPixel)
{
    const std::vector<DrawCase> cases = {
        {"line", [](CDC &dc) { dc.MoveTo(5, 7); dc.LineTo(40, 21); }, true},
        {"dotted line", [](CDC &dc) { dc.SelectPen({PS_DOT, 0, 0}); dc.MoveTo(3, 50); dc.LineTo(70, 50); }, true},
        {"line leaving the surface", [](CDC &dc) { dc.MoveTo(70, 10); dc.LineTo(200, 90); }, true},
        {"line beside the surface", [](CDC &dc) { dc.MoveTo(-50, 10); dc.LineTo(-5, 40); }, false},
        {"no-op pen", [](CDC &dc) { dc.SetROP2(R2_NOP); dc.MoveTo(5, 5); dc.LineTo(60, 5); }, false},
        {"zero-length line", [](CDC &dc) { dc.MoveTo(5, 5); dc.LineTo(5, 5); }, false},
        {"block", [](CDC &dc) { dc.SelectBrush(RGB(0, 0, 255)); dc.PatBlt(10, 12, 8, 6, PATCOPY); }, true},
        {"block over the edge", [](CDC &dc) { dc.FillSolidRect({60, 40, 120, 90}, RGB(9, 9, 9)); }, true},
        {"text", [](CDC &dc) { dc.TextOut(4, 30, "Wgjy|"); }, true},
        {"transparent text near the edge", [](CDC &dc) { dc.SetBkMode(TRANSPARENT); dc.TextOut(66, 52, "Ag"); }, true},
        {"mapped line", [](CDC &dc) { dc.SetViewportOrg(-20, 10); dc.MoveTo(30, 0); dc.LineTo(50, 30); }, true},
    };
    for (const DrawCase &c : cases) {
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QImage before = img.copy();
        CDC dc(&img);
        c.draw(dc);
        const CRect dirty = dc.GetDirtyRect();
        const CRect changed = changedBounds(before, img);
        EXPECT_EQ(changed.Width() > 0, c.changes) << c.name;
        EXPECT_TRUE(contains(dirty, changed)) << c.name;
        if (dirty.Width() > 0) {
            EXPECT_TRUE(contains({0, 0, 80, 60}, dirty)) << c.name;
        }
        if (!c.changes) {
            EXPECT_EQ(dirty, CRect{}) << c.name;
        }
        dc.ResetDirtyRect();
        EXPECT_EQ(dc.GetDirtyRect(), CRect{}) << c.name;
    }
}

TEST(DcDirtyRect, GrowsOverSeveralOperations)
{
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc(&img);
    dc.MoveTo(10, 10);
    dc.LineTo(20, 10);
    dc.MoveTo(50, 40);
    dc.LineTo(50, 45);
    // Exactly the pixels set: LineTo leaves its end point out.
    EXPECT_EQ(dc.GetDirtyRect(), (CRect{10, 10, 51, 45}));
}

// Drawing in distant places keeps distant parts; near drawing joins one part; however much is
// drawn, the parts stay few, cover everything drawn and lie inside the bounding rectangle.
TEST(DcDirtyRect, PartsCoverTheDrawingWithoutWhatLiesBetween)
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QImage blank = img.copy();
    CDC dc(&img);
    dc.FillSolidRect({10, 10, 20, 20}, RGB(0, 0, 0));
    dc.FillSolidRect({300, 250, 310, 260}, RGB(0, 0, 0));
    dc.FillSolidRect({22, 10, 30, 20}, RGB(0, 0, 0)); // near the first: joins it
    ASSERT_EQ(dc.GetDirtyRects().size(), 2u);
    EXPECT_EQ(dc.GetDirtyRects()[0], (CRect{10, 10, 30, 20}));
    EXPECT_EQ(dc.GetDirtyRects()[1], (CRect{300, 250, 310, 260}));
    EXPECT_EQ(dc.GetDirtyRect(), (CRect{10, 10, 310, 260}));
    for (int i = 0; i < 40; ++i) {
        dc.MoveTo((i * 97) % 390, (i * 61) % 290);
        dc.LineTo((i * 97) % 390 + 3, (i * 61) % 290 + 2);
    }
    const auto parts = dc.GetDirtyRects();
    EXPECT_LE(parts.size(), 4u);
    QImage covered = img.copy();
    for (const CRect &r : parts) {
        EXPECT_TRUE(contains(dc.GetDirtyRect(), r));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                covered.setPixel(x, y, blank.pixel(x, y));
    }
    EXPECT_EQ(covered, blank); // no drawn pixel lies outside every part
}

namespace {

// A scroll view that records the regions the toolkit asks it to paint.
class RecordingView : public viewtest::PaintRecording<CScrollView> {
public:
    RecordingView()
    {
        SetScrollSizes(MM_TEXT, {300, 200});
        resize(300, 200);
    }
    void OnDraw(CDC &dc) override
    {
        dc.MoveTo(10, 10);
        dc.LineTo(290, 10);
        dc.LineTo(290, 190);
    }
    void DrawLine(CPoint from, CPoint to, COLORREF colour)
    {
        CClientDC dc(this);
        OnPrepareDC(dc, nullptr);
        dc.SelectPen({PS_SOLID, 0, colour});
        dc.MoveTo(from.x, from.y);
        dc.LineTo(to.x, to.y);
    }
};

using viewtest::settle;

} // namespace

// Drawing through a client context repaints the part drawn, not the whole window, and the
// window then shows the surface exactly.
TEST(ViewRepaint, ClientDrawingRepaintsOnlyWhatWasDrawn)
{
    struct Case {
        CPoint scroll, from, to;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {50, 100}, {60, 104}},
        {{40, 30}, {60, 80}, {75, 80}}, // scrolled: the window area moves with the position
    };
    for (const Case &c : cases) {
        RecordingView view;
        view.resize(c.scroll == CPoint{} ? 300 : 150, c.scroll == CPoint{} ? 200 : 120);
        view.show();
        settle();
        view.ScrollToPosition(c.scroll);
        settle();
        view.painted = QRegion();
        view.DrawLine(c.from, c.to, RGB(255, 0, 0));
        settle();
        const QRect line = QRect(QPoint(c.from.x, c.from.y), QPoint(c.to.x, c.to.y)).translated(-c.scroll.x, -c.scroll.y);
        EXPECT_FALSE(view.painted.isEmpty());
        EXPECT_TRUE(view.painted.boundingRect().contains(line.adjusted(0, 0, -1, 0)));
        EXPECT_TRUE(line.contains(view.painted.boundingRect()));
        // Away from the scroll bars the window is the surface moved by the scroll position.
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, 100, 80);
        EXPECT_EQ(shot, view.Surface().copy(c.scroll.x, c.scroll.y, 100, 80));
    }
}

TEST(ViewRepaint, DistantDrawingRepaintsNotWhatLiesBetween)
{
    RecordingView view;
    view.show();
    settle();
    view.painted = QRegion();
    {
        CClientDC dc(&view);
        view.OnPrepareDC(dc, nullptr);
        dc.MoveTo(20, 20);
        dc.LineTo(40, 20);
        dc.MoveTo(250, 170);
        dc.LineTo(270, 170);
    }
    settle();
    EXPECT_TRUE(view.painted.contains(QPoint(20, 20)));
    EXPECT_TRUE(view.painted.contains(QPoint(269, 170)));
    EXPECT_FALSE(view.painted.contains(QPoint(150, 100)));
}

// An invalidation with erase changes the whole surface, so the whole window repaints.
TEST(ViewRepaint, ErasingInvalidationRepaintsTheWholeWindow)
{
    RecordingView view;
    view.show();
    settle();
    view.painted = QRegion();
    view.Invalidate(true);
    settle();
    EXPECT_TRUE(view.painted.contains(QRect(0, 0, 300, 200)));
}

// A solid copying pen wholly on the surface is drawn on a quicker path; it must set exactly
// the pixels the general path (here an inverting pen) touches, in every direction.
TEST(DcLines, DirectPathTouchesThePixelsOfTheGeneralPath)
{
    const CPoint centre{40, 30};
    const std::vector<CPoint> ends = {{75, 30}, {75, 41}, {75, 58}, {52, 58}, {40, 58}, {29, 58}, {3, 58},
                                      {3, 44}, {3, 30}, {3, 2},   {28, 2},  {40, 2},  {61, 2},  {75, 2},
                                      {75, 19}, {41, 31}, {70, 0}, {79, 59}};
    for (const CPoint &end : ends) {
        QImage solid(80, 60, QImage::Format_RGB32), inverted(80, 60, QImage::Format_RGB32);
        solid.fill(Qt::white);
        inverted.fill(Qt::white);
        {
            CDC dc(&solid);
            dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
            dc.MoveTo(centre.x, centre.y);
            dc.LineTo(end.x, end.y);
        }
        {
            CDC dc(&inverted);
            dc.SelectPen({PS_SOLID, 0, RGB(255, 255, 255)});
            dc.SetROP2(R2_XORPEN);
            dc.MoveTo(centre.x, centre.y);
            dc.LineTo(end.x, end.y);
        }
        EXPECT_EQ(solid, inverted) << end.x << "," << end.y;
    }
}

// A window larger than the surface shows the background colour beside it.
TEST(ViewRepaint, BesideTheSurfaceTheWindowShowsTheBackground)
{
    RecordingView view;
    view.resize(400, 300);
    view.show();
    settle();
    view.DrawLine({0, 199}, {300, 199}, RGB(0, 0, 255));
    settle();
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(350, 250) | 0xff000000u, 0xffffffffu);
    EXPECT_EQ(shot.pixel(299, 150) | 0xff000000u, 0xffffffffu);
    EXPECT_EQ(shot.pixel(150, 199) | 0xff000000u, qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(150, 200) | 0xff000000u, 0xffffffffu);
}

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Drawing that lies partly under the scroll bars repaints what shows of it and leaves the
// bars alone.
TEST(ViewRepaint, DrawingUnderTheScrollBarsLeavesThemAlone)
{
    RecordingView view;
    view.resize(150, 120);
    view.show();
    settle();
    std::vector<QScrollBar *> bars;
    for (QScrollBar *bar : view.findChildren<QScrollBar *>())
        if (bar->isVisible())
            bars.push_back(bar);
    ASSERT_EQ(bars.size(), 2u);
    PaintCounter counter;
    for (QScrollBar *bar : bars)
        bar->installEventFilter(&counter);
    view.painted = QRegion();
    view.DrawLine({20, 40}, {299, 199}, RGB(255, 0, 0));
    settle();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_TRUE(view.painted.contains(QPoint(22, 41)));
    for (QScrollBar *bar : bars)
        EXPECT_FALSE(view.painted.intersects(bar->geometry()));
}
