// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dc.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Opaque white with the alpha byte set, as px() returns it, so the two can be compared directly.
constexpr QRgb kWhite = 0xffffffffu;

QImage whiteImage(int w = 80, int h = 60)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Forces the alpha byte to 0xff, because qRgb() sets it and a comparison would otherwise depend on
// the image format.
QRgb px(const QImage &img, int x, int y) { return img.pixel(x, y) | 0xff000000u; }

int countNonWhite(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += px(img, x, y) != kWhite;
    return n;
}

struct LineCase {
    CPoint from, to, lastDrawn;
};

} // namespace

// As in GDI, a line stops one pixel short of its end point, whichever way it runs: rightwards from
// 10 to 20 the last pixel is 19, leftwards from 20 to 10 it is 11.
TEST(DcLines, LineToLeavesItsEndPoint)
{
    const std::vector<LineCase> cases = {
        {{10, 10}, {20, 10}, {19, 10}},
        {{20, 10}, {10, 10}, {11, 10}},
        {{5, 5}, {5, 25}, {5, 24}},
        {{5, 5}, {15, 15}, {14, 14}},
    };
    for (const auto &c : cases) {
        QImage img = whiteImage();
        CDC dc(&img);
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
        EXPECT_EQ(px(img, c.from.x, c.from.y), qRgb(0, 0, 255));
        EXPECT_EQ(px(img, c.lastDrawn.x, c.lastDrawn.y), qRgb(0, 0, 255));
        EXPECT_EQ(px(img, c.to.x, c.to.y), kWhite) << c.to.x << "," << c.to.y;
        // The position still moves to the undrawn end point, so a following LineTo starts there
        // and draws it.
        EXPECT_EQ(dc.GetCurrentPosition(), c.to);
    }
}

TEST(DcLines, InvertingPenTwiceRestoresAndTouchesJointsOnce)
{
    QImage img = whiteImage();
    {
        QPainter p(&img);
        p.fillRect(20, 0, 30, 60, QColor(10, 200, 30)); // something under the path
    }
    const QImage before = img.copy();
    // The path is closed. Each corner ends one segment undrawn and begins the next one drawn, and
    // (5,5) is drawn only as the start of the first.
    const std::vector<CPoint> path = {{5, 5}, {60, 5}, {60, 40}, {5, 40}, {5, 5}};
    auto drawPath = [&](CDC &dc) {
        dc.MoveTo(path[0].x, path[0].y);
        for (size_t i = 1; i < path.size(); ++i)
            dc.LineTo(path[i].x, path[i].y);
    };
    CDC dc(&img);
    // The result is NOT (pen XOR pixel), which with a black pen simply inverts the pixel.
    dc.SetROP2(R2_NOTXORPEN);
    dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
    drawPath(dc);
    // Joints are drawn once, so they come out inverted rather than restored.
    EXPECT_EQ(px(img, 60, 5), qRgb(0, 0, 0));
    // This point lies over the filled block, where (10, 200, 30) inverts to (245, 55, 225).
    EXPECT_EQ(px(img, 30, 5), qRgb(245, 55, 225));
    EXPECT_EQ(px(img, 5, 5), qRgb(0, 0, 0));
    // The second pass inverts the same pixels back. Any pixel drawn twice in one pass, or missed
    // in one of them, would make the images differ.
    drawPath(dc);
    EXPECT_EQ(img, before);
}

TEST(DcLines, RedrawingInTheBackgroundColourRemovesATrace)
{
    QImage img = whiteImage(200, 100);
    const std::vector<CPoint> path = {{0, 50}, {13, 3}, {40, 97}, {41, 20}, {150, 60}, {199, 0}};
    CDC dc(&img);
    // Red goes first, then white along the same points. White only clears the trace if both passes
    // choose the same pixels and leave no blended shades at the edges.
    for (COLORREF colour : {RGB(255, 0, 0), RGB(255, 255, 255)}) {
        dc.SelectPen({PS_SOLID, 0, colour});
        dc.MoveTo(path[0].x, path[0].y);
        for (size_t i = 1; i < path.size(); ++i)
            dc.LineTo(path[i].x, path[i].y);
        if (colour == RGB(255, 0, 0)) {
            // Guards against an empty pass, which would satisfy the final count of 0. The segments
            // span 47 + 94 + 77 + 109 + 60 = 387 pixels along their longer axes, which leaves room
            // for overlaps.
            EXPECT_GT(countNonWhite(img), 300);
        }
    }
    EXPECT_EQ(countNonWhite(img), 0);
}

TEST(DcLines, StyledPensFollowTheirPatternAndRestartAtMoveTo)
{
    struct Case {
        int style, on, off;
    };
    for (const Case c : {Case{PS_DOT, 3, 3}, Case{PS_DASH, 18, 6}}) {
        QImage img = whiteImage(100, 10);
        // Green is neither the pen's black nor the background's white, so a gap that was filled
        // can be told from one left alone.
        img.fill(QColor(0, 255, 0));
        CDC dc(&img);
        dc.SelectPen({c.style, 0, RGB(0, 0, 0)});
        dc.MoveTo(0, 2);
        dc.LineTo(60, 2);
        // Dashes show the difference here: x 60 is step 12 of 24, so black ends after 65, whereas
        // a pattern restarted at the joint would stay black up to 77.
        dc.LineTo(99, 2); // the pattern continues across the joint
        // The first row uses 99 steps, which would leave the dots at step 3 of 6, a gap. Black at
        // x 50 therefore shows that MoveTo began the pattern again.
        dc.MoveTo(50, 5);
        dc.LineTo(99, 5);
        for (int x = 0; x < 99; ++x) {
            const bool on = x % (c.on + c.off) < c.on;
            // Gaps are filled with the background colour (opaque background mode).
            EXPECT_EQ(px(img, x, 2), on ? qRgb(0, 0, 0) : kWhite) << "style " << c.style << " x " << x;
        }
        EXPECT_EQ(px(img, 50, 5), qRgb(0, 0, 0));
        EXPECT_EQ(px(img, 50 + c.on, 5), kWhite);
    }
    QImage img = whiteImage(40, 4);
    img.fill(QColor(0, 255, 0));
    CDC dc(&img);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectPen({PS_DOT, 0, RGB(0, 0, 0)});
    dc.MoveTo(0, 1);
    dc.LineTo(30, 1);
    // Dots cover x 0 to 2 and leave 3 to 5 open, so x 4 is in a gap and keeps the image's green in
    // transparent mode.
    EXPECT_EQ(px(img, 4, 1), qRgb(0, 255, 0));
}

TEST(DcBlocks, PatBltInvertsAndRestores)
{
    QImage img = whiteImage();
    {
        QPainter p(&img);
        p.fillRect(0, 0, 40, 60, QColor(100, 50, 25));
    }
    const QImage before = img.copy();
    CDC dc(&img);
    // Covers x 30 to 49 and y 10 to 24, across the edge of the fill at x 40. The filled part
    // inverts to (155, 205, 230) and the white part to black, while the pixels just past the right
    // and bottom edges stay white.
    dc.PatBlt(30, 10, 20, 15, DSTINVERT);
    EXPECT_EQ(px(img, 30, 10), qRgb(155, 205, 230));
    EXPECT_EQ(px(img, 49, 24), qRgb(0, 0, 0));
    EXPECT_EQ(px(img, 50, 24), kWhite);
    EXPECT_EQ(px(img, 49, 25), kWhite);
    dc.PatBlt(30, 10, 20, 15, DSTINVERT);
    EXPECT_EQ(img, before);
    dc.SelectBrush(RGB(255, 0, 0));
    // From (50,25) this reaches back over the same x 30 to 49 and y 10 to 24. The positive call
    // below restores the image only if both cover exactly the same pixels.
    dc.PatBlt(50, 25, -20, -15, PATINVERT); // a negative size extends left and up
    // White XOR the red brush leaves (0, 255, 255).
    EXPECT_EQ(px(img, 45, 15), qRgb(0, 255, 255));
    dc.PatBlt(30, 10, 20, 15, PATINVERT);
    EXPECT_EQ(img, before);
}

TEST(DcText, AlignmentPlacesTheTextBoxAroundTheReferencePoint)
{
    struct Case {
        unsigned align;
        int x, y;
    };
    for (const Case c : {Case{TA_LEFT | TA_TOP, 100, 50}, Case{TA_LEFT | TA_BOTTOM, 100, 50},
                         Case{TA_RIGHT | TA_BOTTOM, 100, 50}, Case{TA_CENTER | TA_BOTTOM, 100, 50}}) {
        QImage img = whiteImage(200, 100);
        img.fill(QColor(0, 255, 0));
        CDC dc(&img);
        dc.SelectStockObject(ANSI_FIXED_FONT);
        dc.SetTextAlign(c.align);
        const CSize ext = dc.GetTextExtent("Vrms 1.234");
        dc.TextOut(c.x, c.y, "Vrms 1.234");
        int left = c.x, top = c.y;
        // TA_CENTER includes the bit of TA_RIGHT, so the flags are masked and compared whole;
        // testing the TA_RIGHT bit alone would also match centred text.
        if ((c.align & TA_CENTER) == TA_RIGHT)
            left -= ext.cx;
        // The half is rounded down: a box 71 wide would start at 100 - 35 = 65.
        if ((c.align & TA_CENTER) == TA_CENTER)
            left -= ext.cx / 2;
        if (c.align & TA_BOTTOM)
            top -= ext.cy;
        // The whole box is painted (opaque background or glyph), nothing outside it.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const bool inside = x >= left && x < left + ext.cx && y >= top && y < top + ext.cy;
                // One comparison checks both directions: inside the box no green may remain,
                // outside it all must. ASSERT stops at the first wrong pixel instead of reporting
                // up to 20000.
                ASSERT_EQ(px(img, x, y) != qRgb(0, 255, 0), inside) << c.align << " at " << x << "," << y;
            }
    }
}

TEST(DcText, StockFontsHaveTheirMetrics)
{
    QImage img = whiteImage();
    CDC dc(&img);
    // Selecting returns the font that was in use before, which for a new context is ANSI_VAR_FONT.
    EXPECT_EQ(dc.SelectStockObject(ANSI_FIXED_FONT), ANSI_VAR_FONT);
    TEXTMETRIC fixed;
    dc.GetTextMetrics(fixed);
    EXPECT_GE(fixed.tmHeight, 12);
    EXPECT_LE(fixed.tmHeight, 16);
    // In a fixed-pitch font ten digits are as wide as ten W's; the proportional font further down
    // must instead make i narrower than W.
    EXPECT_EQ(dc.GetTextExtent("0123456789").cx, 10 * dc.GetTextExtent("W").cx);
    EXPECT_EQ(dc.GetTextExtent("     ").cx, 5 * fixed.tmAveCharWidth);
    dc.SelectStockObject(ANSI_VAR_FONT);
    EXPECT_LT(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
    // Text is drawn in the text colour only: no antialiased shades.
    dc.SetTextColor(RGB(255, 0, 0));
    dc.TextOut(2, 2, "Sweep 8");
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_TRUE(px(img, x, y) == kWhite || px(img, x, y) == qRgb(255, 0, 0));
}

TEST(DcMapping, AnisotropicMappingScalesAndMovesTheOrigin)
{
    QImage img = whiteImage(1400, 1000);
    CDC dc(&img);
    dc.SetMapMode(MM_ANISOTROPIC);
    // Both vertical extents are negative, so the signs cancel: the scale is 1400 / 700 = 2 across
    // and -1000 / -500 = 2 down, with no flip.
    dc.SetWindowExt(700, -500);
    dc.SetViewportExt(1400, -1000);
    EXPECT_EQ(dc.LPtoDP({60, 60}), (CPoint{120, 120}));
    dc.SetWindowOrg(-50, 100);
    // The origin is subtracted before scaling: (60 + 50) * 2 = 220 and (300 - 100) * 2 = 400.
    EXPECT_EQ(dc.LPtoDP({60, 300}), (CPoint{220, 400}));
    EXPECT_EQ(dc.DPtoLP({220, 400}), (CPoint{60, 300}));
    dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
    dc.MoveTo(60, 300);
    // One logical unit is two device pixels here. The line runs from 220 to 222 and leaves out its
    // end point, so 220 and 221 are black.
    dc.LineTo(61, 300);
    EXPECT_EQ(px(img, 220, 400), qRgb(0, 0, 0));
    EXPECT_EQ(px(img, 221, 400), qRgb(0, 0, 0));
    EXPECT_EQ(px(img, 222, 400), kWhite);
    // Back to MM_TEXT: one unit is one pixel again, origins kept.
    dc.SetMapMode(MM_TEXT);
    // Only the scale is dropped: 60 + 50 = 110 and 300 - 100 = 200.
    EXPECT_EQ(dc.LPtoDP({60, 300}), (CPoint{110, 200}));
}
