// SPDX-License-Identifier: GPL-3.0-or-later
// Lines clipped once and walked without bounds checks set the very pixels that walking every
// step with a check per pixel sets, for every pen, raster operation and clip.
#include "platform/dc.h"
#include "changed_bounds.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Raster operation and background mode travel with the pen because they decide what a dash or gap
// leaves behind. The tables fill it by position, so the field order has to stay name, pen, rop,
// bkMode.
struct PenCase {
    std::string name;
    CPen pen;
    int rop;
    int bkMode;
};

// Lines of every slope and length, inside, across the edges, beside the surface and far off.
std::vector<std::pair<CPoint, CPoint>> manyLines()
{
    std::vector<std::pair<CPoint, CPoint>> lines = {
        {{5, 5}, {70, 5}},      {{70, 6}, {5, 6}},       {{9, 2}, {9, 55}},     {{10, 55}, {10, 2}},
        {{-30, 20}, {120, 21}}, {{40, -100}, {41, 300}}, {{-5, -5}, {90, 70}},  {{79, 0}, {0, 59}},
        {{3, 40}, {4, 41}},     {{20, 20}, {21, 60}},    {{-50, 10}, {-5, 40}}, {{100, 10}, {200, 40}},
        {{-2000000, 30}, {2000000, 31}},                 {{35, -1000000}, {36, 1000000}},
        {{0, 0}, {1, 0}},       {{79, 59}, {78, 58}},    {{60, 10}, {20, 50}},  {{15, 3}, {65, 57}},
    };
    // Adds 60 repeatable lines whose ends run from -25 to 104 across and -20 to 79 down, past all
    // four edges of the 80 by 60 image. For i = 1 the line goes from (12, 33) to (46, 9); for i =
    // 0 both ends are (-25, -20), a line without length.
    for (int i = 0; i < 60; ++i) {
        const CPoint a{(i * 37) % 130 - 25, (i * 53) % 100 - 20};
        const CPoint b{(i * 71) % 130 - 25, (i * 29) % 100 - 20};
        lines.emplace_back(a, b);
    }
    return lines;
}

// Blocks of 7 by 5 pixels, black where the block's column and row add up to a multiple of 3. With
// two colours in the ground, raster operations that depend on the old pixel give differing results
// along one line.
QImage patterned()
{
    QImage img(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, ((x / 7 + y / 5) % 3 == 0) ? 0xff000000u : 0xffffffffu);
    return img;
}

// Draws the lines as one polyline after another with `setup`, optionally in clip columns.
QImage drawAll(const PenCase &c, const std::vector<CDC::ColumnRange> &columns, bool shortcut, CRect *dirty)
{
    // This switch is global, so it must be set before the first line is drawn.
    drawingShortcuts().clippedLines = shortcut;
    QImage img = patterned();
    CDC dc(&img);
    dc.SelectPen(c.pen);
    dc.SetROP2(c.rop);
    dc.SetBkMode(c.bkMode);
    dc.SetBkColor(RGB(200, 220, 240));
    dc.SetClipColumns(columns);
    const auto lines = manyLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only each third entry starts afresh; the others run on from the last end point and their
        // own first point is ignored. The first three entries thus draw (5, 5) to (70, 5) to (5,
        // 6) to (9, 55). This also checks that the current position survives clipping: one line
        // ends at (36, 1000000) and the next starts there.
        if (i % 3 == 0)
            dc.MoveTo(lines[i].first.x, lines[i].first.y);
        dc.LineTo(lines[i].second.x, lines[i].second.y);
    }
    *dirty = dc.GetDirtyRect();
    // Puts the switches back, so that later drawing in this process does not inherit this run's
    // setting.
    drawingShortcuts().Reset();
    return img;
}

} // namespace

TEST(DcShortcuts, ClippedLinesSetThePixelsOfThePlainWalk)
{
    const std::vector<PenCase> pens = {
        {"solid", {PS_SOLID, 0, RGB(255, 0, 0)}, R2_COPYPEN, OPAQUE},
        {"dotted opaque", {PS_DOT, 0, RGB(0, 0, 255)}, R2_COPYPEN, OPAQUE},
        {"dashed transparent", {PS_DASH, 0, RGB(0, 128, 0)}, R2_COPYPEN, TRANSPARENT},
        {"dashed opaque", {PS_DASH, 0, RGB(0, 128, 0)}, R2_COPYPEN, OPAQUE},
        {"dotted transparent", {PS_DOT, 0, RGB(0, 0, 255)}, R2_COPYPEN, TRANSPARENT},
        {"inverting", {PS_SOLID, 0, 0}, R2_NOT, OPAQUE},
        {"xor dotted", {PS_DOT, 0, RGB(255, 255, 0)}, R2_XORPEN, OPAQUE},
        {"black", {PS_SOLID, 0, RGB(1, 2, 3)}, R2_BLACK, OPAQUE},
    };
    // No columns at all, a single pixel column, and three ranges of which the outer two reach past
    // the left and right edges. Ranges exclude their right end, so {10, 11} admits x = 10 alone.
    const std::vector<std::vector<CDC::ColumnRange>> clips = {
        {},
        {{10, 11}},
        {{-20, 3}, {20, 35}, {60, 200}},
    };
    for (const PenCase &c : pens) {
        for (size_t k = 0; k < clips.size(); ++k) {
            CRect plainDirty, fastDirty;
            const QImage plain = drawAll(c, clips[k], false, &plainDirty);
            const QImage fast = drawAll(c, clips[k], true, &fastDirty);
            EXPECT_EQ(fast, plain) << c.name << ", clip " << k;
            // The reported rectangle may be larger than what changed but not smaller, and it has
            // to stay within the surface. The comparison needs a fresh pattern, since drawAll
            // draws on an image of its own.
            const CRect changed = changedBounds(patterned(), fast);
            EXPECT_TRUE(contains(fastDirty, changed)) << c.name << ", clip " << k;
            EXPECT_TRUE(contains({0, 0, 80, 60}, fastDirty)) << c.name << ", clip " << k;
            if (!clips[k].empty() && c.rop == R2_COPYPEN) {
                // Nothing outside the columns changes.
                const QImage base = patterned();
                for (int y = 0; y < 60; ++y)
                    for (int x = 0; x < 80; ++x) {
                        // Ranges may lie apart, so a pixel counts as inside as soon as one of them
                        // holds it.
                        bool inside = false;
                        for (const auto &r : clips[k])
                            inside = inside || (r.left <= x && x < r.right);
                        if (!inside) {
                            ASSERT_EQ(fast.pixel(x, y), base.pixel(x, y)) << c.name << " at " << x << "," << y;
                        }
                    }
            }
        }
    }
}

// A line drawn again over itself changes nothing and reports nothing drawn; blocks likewise.
TEST(DcShortcuts, DrawingWhatIsThereAlreadyCountsAsNothingDrawn)
{
    // None of these sets a raster operation. An inverting one would not do here, as drawing it
    // twice changes the pixels back.
    const std::vector<std::pair<std::string, std::function<void(CDC &)>>> cases = {
        {"polyline", [](CDC &dc) { dc.MoveTo(3, 4); dc.LineTo(50, 30); dc.LineTo(52, 58); dc.LineTo(70, 2); }},
        {"dotted line", [](CDC &dc) { dc.SelectPen({PS_DOT, 0, 0}); dc.MoveTo(0, 20); dc.LineTo(79, 20); }},
        {"block", [](CDC &dc) { dc.FillSolidRect({10, 10, 40, 30}, RGB(0, 0, 255)); }},
    };
    for (const auto &[name, draw] : cases) {
        QImage img = patterned();
        { CDC dc(&img); draw(dc); }
        const QImage once = img.copy();
        // The second drawing needs a context of its own: the dirty rectangle then covers that
        // drawing alone, and pen and position start out as they did the first time.
        CDC dc(&img);
        draw(dc);
        EXPECT_EQ(img, once) << name;
        EXPECT_EQ(dc.GetDirtyRect(), CRect{}) << name;
    }
}
