// SPDX-License-Identifier: GPL-3.0-or-later
// Opaque texts remembered on a retained surface: a text standing there unchanged is left out,
// anything else is drawn, and the pixels are always those of drawing everything.
#include "platform/dc.h"
#include "platform/view.h"
#include "test_view_recording.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QImage whiteImage()
{
    QImage img(120, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

void readout(CDC &dc)
{
    dc.SelectStockObject(ANSI_FIXED_FONT);
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(10, 30, " 1.234 V");
}

struct MemoryCase {
    std::string name;
    std::function<void(CDC &)> between; // in a context of its own, after the first text
    std::function<void(CDC &)> again;   // the second text, in a third context
    bool leftOut;                        // whether the second text is left out
};

} // namespace

// A text, something else, then a text: with the memory the surface ends exactly as when
// everything is drawn, and only a text still standing unchanged is left out and reported as
// nothing drawn.
TEST(DcTextMemory, LeavesOutOnlyTextsStandingUnchanged)
{
    auto nothing = [](CDC &) {};
    const std::vector<MemoryCase> cases = {
        {"unchanged", nothing, readout, true},
        {"drawing elsewhere", [](CDC &dc) { dc.MoveTo(0, 50); dc.LineTo(119, 50); }, readout, true},
        {"line across", [](CDC &dc) { dc.SelectPen({PS_SOLID, 0, RGB(255, 0, 0)}); dc.MoveTo(0, 24); dc.LineTo(119, 24); },
         readout, false},
        {"dotted line across", [](CDC &dc) { dc.SelectPen({PS_DOT, 0, 0}); dc.MoveTo(30, 0); dc.LineTo(30, 59); },
         readout, false},
        {"block across", [](CDC &dc) { dc.SelectBrush(RGB(0, 0, 255)); dc.PatBlt(40, 25, 3, 3, PATINVERT); }, readout,
         false},
        {"block across that changes nothing",
         [](CDC &dc) { dc.SelectBrush(RGB(0, 0, 0)); dc.PatBlt(40, 25, 3, 3, PATINVERT); }, readout, true},
        {"transparent text over it",
         [](CDC &dc) { dc.SetBkMode(TRANSPARENT); dc.SetTextAlign(TA_LEFT | TA_BOTTOM); dc.TextOut(20, 32, "x"); },
         readout, false},
        {"other text over it", [](CDC &dc) { dc.SetTextAlign(TA_LEFT | TA_BOTTOM); dc.TextOut(12, 30, "-9.8"); },
         readout, false},
        {"short line across just before", nothing,
         [](CDC &dc) { dc.MoveTo(15, 24); dc.LineTo(40, 25); readout(dc); }, false},
        {"other value", nothing, [](CDC &dc) { readout(dc); dc.TextOut(10, 30, " 1.235 V"); }, false},
        {"other colour", nothing, [](CDC &dc) { readout(dc); dc.SetTextColor(RGB(0, 0, 255)); dc.TextOut(10, 30, " 1.234 V"); },
         false},
        {"other background", nothing,
         [](CDC &dc) { readout(dc); dc.SetBkColor(RGB(255, 255, 0)); dc.TextOut(10, 30, " 1.234 V"); }, false},
        {"other font", nothing,
         [](CDC &dc) { readout(dc); dc.SelectStockObject(ANSI_VAR_FONT); dc.TextOut(10, 30, " 1.234 V"); }, false},
        {"other alignment", nothing,
         [](CDC &dc) { readout(dc); dc.SetTextAlign(TA_LEFT | TA_TOP); dc.TextOut(10, 30, " 1.234 V"); }, false},
        {"moved by the mapping", nothing,
         [](CDC &dc) { readout(dc); dc.SetViewportOrg(3, 0); dc.TextOut(10, 30, " 1.234 V"); }, false},
        {"same place through another mapping", nothing,
         [](CDC &dc) { dc.SetWindowOrg(5, 0); dc.SetViewportOrg(5, 0); readout(dc); }, true},
    };
    for (const MemoryCase &c : cases) {
        QImage expected = whiteImage(), img = whiteImage();
        for (QImage *surface : {&expected, &img}) {
            SurfaceTextMemory memory;
            SurfaceTextMemory *texts = surface == &img ? &memory : nullptr;
            { CDC dc(surface, texts); readout(dc); }
            { CDC dc(surface, texts); c.between(dc); }
            CDC dc(surface, texts);
            c.again(dc);
            if (texts) {
                EXPECT_EQ(dc.GetDirtyRects().empty(), c.leftOut) << c.name;
            }
        }
        EXPECT_EQ(img, expected) << c.name;
    }
}

// Whatever changes the surface behind the memory's back makes it start afresh: another
// surface, or the caller's Forget after clearing it.
TEST(DcTextMemory, AnotherSurfaceOrForgetDrawsTheTextAgain)
{
    SurfaceTextMemory memory;
    QImage first = whiteImage(), second = whiteImage();
    { CDC dc(&first, &memory); readout(dc); }
    EXPECT_EQ(memory.size(), 1u);
    {
        CDC dc(&second, &memory);
        readout(dc);
        EXPECT_FALSE(dc.GetDirtyRects().empty());
    }
    EXPECT_EQ(second, first);
    second.fill(Qt::white);
    memory.Forget();
    {
        CDC dc(&second, &memory);
        readout(dc);
        EXPECT_FALSE(dc.GetDirtyRects().empty());
    }
    EXPECT_EQ(second, first);
}

// However many different texts are drawn, the memory stays bounded and keeps the newest.
TEST(DcTextMemory, StaysBoundedAndKeepsTheNewest)
{
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    SurfaceTextMemory memory;
    for (int i = 0; i < 1000; ++i) {
        CDC dc(&img, &memory);
        dc.TextOut((i % 20) * 30, (i / 20) % 25 * 16, std::to_string(i % 100));
    }
    EXPECT_LE(memory.size(), 200u);
    EXPECT_GT(memory.size(), 0u);
    CDC dc(&img, &memory);
    dc.TextOut((999 % 20) * 30, (999 / 20) % 25 * 16, std::to_string(999 % 100));
    EXPECT_TRUE(dc.GetDirtyRects().empty());
}

namespace {

// A view whose drawing is one readout; it records what the toolkit asks it to paint.
class ReadoutView : public viewtest::PaintRecording<CScrollView> {
public:
    ReadoutView()
    {
        SetScrollSizes(MM_TEXT, {200, 100});
        resize(200, 100);
    }
    void OnDraw(CDC &dc) override { readout(dc); }
    void DrawReadout()
    {
        CClientDC dc(this);
        OnPrepareDC(dc, nullptr);
        readout(dc);
    }
    void DrawLineAcross()
    {
        CClientDC dc(this);
        OnPrepareDC(dc, nullptr);
        dc.MoveTo(0, 25);
        dc.LineTo(150, 25);
    }
};

using viewtest::settle;

} // namespace

// An unchanged readout drawn again repaints nothing; drawn over and drawn again, or after an
// erasing invalidation, it is back on the surface and in the window.
TEST(DcTextMemory, ViewRepaintsAReadoutOnlyWhenItsPixelsChange)
{
    ReadoutView view;
    view.show();
    settle();
    const QImage shown = view.Surface().copy();
    view.painted = QRegion();
    view.DrawReadout();
    settle();
    EXPECT_TRUE(view.painted.isEmpty());

    view.DrawLineAcross();
    view.DrawReadout();
    settle();
    EXPECT_NE(view.Surface().copy(70, 25, 80, 1), shown.copy(70, 25, 80, 1)); // the line beside the text
    EXPECT_EQ(view.Surface().copy(10, 0, 40, 30), shown.copy(10, 0, 40, 30));  // the text whole again
    EXPECT_FALSE(view.painted.isEmpty());

    view.Invalidate(true);
    settle();
    EXPECT_EQ(view.Surface(), shown);
    const QImage window = view.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, 120, 40);
    EXPECT_EQ(window, shown.copy(0, 0, 120, 40));
}
