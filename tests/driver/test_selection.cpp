// SPDX-License-Identifier: GPL-3.0-or-later
// The rubber-band exports drawing into a small pixel grid through the window table.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/traxisdrv.h"

namespace {

// Checks the selection exports by letting them draw into a small grid of pixels that flip, so a
// shape drawn twice leaves nothing behind. Grid fills in the window table; its callbacks find
// their grid through the window or the drawing context, and they change pixels and log calls. The
// tests compare the pixels with Reference, which draws the wanted rectangle on a fresh grid, or
// compare the log. The release callback gets no argument and uses Grid::current, so grids have to
// be destroyed in the reverse order of their creation.
constexpr int kSize = 24;

// A window of kSize x kSize one-bit pixels that inverts what it draws, GDI style: lines
// leave out their end point, rectangles with negative extents reach left or up.
struct Grid {
    TraxisWindow window{};
    // Written with parentheses because braces would make a vector of two elements, the size and a
    // 0.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize, 0);
    int16_t rop = TRAXIS_R2_COPYPEN;
    int penX = 0, penY = 0;
    int openDCs = 0;
    bool captured = false;
    std::vector<std::string> ops; // every operation called, in order
    // A made-up address that is only compared and not followed. It shows that STARTSELECTION hands
    // back what setCapture returned.
    TraxisWindow *previousHolder = reinterpret_cast<TraxisWindow *>(0x1234);
    Grid *outer = nullptr;

    Grid()
    {
        // The table points back at this object, so a copy of a Grid would still draw into the
        // original.
        window.window = this;
        window.getDC = [](TraxisWindow *w) -> void * {
            Grid *g = static_cast<Grid *>(w->window);
            ++g->openDCs;
            g->Log("getDC");
            return g;
        };
        window.releaseDC = [](TraxisWindow *w, void *) {
            Grid *g = static_cast<Grid *>(w->window);
            --g->openDCs;
            g->Log("releaseDC");
        };
        window.setROP2 = [](void *dc, int16_t mode) {
            Grid *g = static_cast<Grid *>(dc);
            // The old mode is returned, as GDI does, so that the caller can put it back;
            // DrawingTwiceRestoresTheWindow checks that it did.
            int16_t old = g->rop;
            g->rop = mode;
            g->Log("rop", {mode});
            return old;
        };
        window.moveTo = [](void *dc, int16_t x, int16_t y) {
            Grid *g = static_cast<Grid *>(dc);
            g->penX = x;
            g->penY = y;
            g->Log("moveTo", {x, y});
        };
        window.lineTo = [](void *dc, int16_t x, int16_t y) {
            static_cast<Grid *>(dc)->Log("lineTo", {x, y});
            static_cast<Grid *>(dc)->Line(x, y);
        };
        window.patBltInvert = [](void *dc, int16_t x, int16_t y, int16_t w, int16_t h) {
            static_cast<Grid *>(dc)->Log("invert", {x, y, w, h});
            static_cast<Grid *>(dc)->Invert(x, y, w, h);
        };
        window.setCapture = [](TraxisWindow *w) {
            Grid *g = static_cast<Grid *>(w->window);
            g->captured = true;
            g->Log("setCapture");
            return g->previousHolder;
        };
        // This call is not logged, so the expected operation lists have no entry for it.
        window.releaseCapture = [] { current->captured = false; };
        // Reference creates a grid while a test's own is alive. Remembering the outer one lets the
        // destructor make it current again; otherwise the ENDSELECTION that follows would reach a
        // destroyed grid.
        outer = current;
        current = this;
    }
    ~Grid() { current = outer; }

    void Log(const char *op, std::initializer_list<int> args = {})
    {
        std::string entry = op;
        for (int a : args)
            entry += ' ' + std::to_string(a);
        ops.push_back(entry);
    }
    void Flip(int x, int y)
    {
        // Points outside the grid are dropped, which clips the drawing and keeps the index inside
        // the vector.
        if (x >= 0 && y >= 0 && x < kSize && y < kSize)
            pixels[y * kSize + x] ^= 1;
    }
    // Axis-parallel lines are all the selection draws.
    void Line(int x, int y)
    {
        // Flip inverts whatever the mode is, so the mode has to be checked here; a caller that
        // forgot to set it would otherwise look right.
        EXPECT_EQ(rop, TRAXIS_R2_NOTXORPEN);
        EXPECT_TRUE(x == penX || y == penY);
        // The signs of the two distances give steps of -1, 0 or 1. From (6, 3) to (2, 3) that is
        // dx = -1 and dy = 0. The loop counts on one of them being 0 to meet the end point.
        int dx = (x > penX) - (x < penX), dy = (y > penY) - (y < penY);
        // Leaving out the end point means that each corner of a closed frame is flipped once, by
        // the line that starts there. Flipped twice, the corners would vanish.
        for (int px = penX, py = penY; px != x || py != y; px += dx, py += dy)
            Flip(px, py);
        penX = x;
        penY = y;
    }
    void Invert(int x, int y, int w, int h)
    {
        // A negative extent is turned into an ordered range. For "invert 2 3 -1 -2" the columns
        // run from 1 up to 2 and the rows from 1 up to 3, upper ends excluded, which is two
        // pixels.
        int x0 = std::min(x, x + w), x1 = std::max(x, x + w);
        int y0 = std::min(y, y + h), y1 = std::max(y, y + h);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                Flip(px, py);
    }
    int Count() const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), 1)); }

    static Grid *current;
};
Grid *Grid::current = nullptr;

// The pixels an outline or an area of `r` covers, drawn on a fresh grid.
std::vector<uint8_t> Reference(TraxisSelRect r, uint16_t mode)
{
    Grid g;
    // On a blank grid the clearing call draws the shape, since clearing is the same inversion as
    // drawing.
    CLEARSELECTION(&g.window, &r, mode);
    return g.pixels;
}

TEST(Selection, DrawingTwiceRestoresTheWindow)
{
    for (uint16_t mode : {1, 2}) {
        Grid g;
        TraxisSelRect r{3, 4, 15, 11};
        CLEARSELECTION(&g.window, &r, mode);
        // The rectangle is 15 - 3 = 12 wide and 11 - 4 = 7 high, so the outline has 38 pixels and
        // the area 84.
        EXPECT_EQ(g.Count(), mode == 1 ? 2 * (12 + 7) : 12 * 7);
        CLEARSELECTION(&g.window, &r, mode);
        EXPECT_EQ(g.Count(), 0);
        EXPECT_EQ(g.openDCs, 0);
        EXPECT_EQ(g.rop, TRAXIS_R2_COPYPEN);
    }
}

TEST(Selection, DraggingLeavesExactlyTheCurrentShape)
{
    struct Point {
        int16_t x, y;
    };
    // Seen from the anchor (8, 9), the points lie below right, above right, above left and below
    // left, so the extents change sign in both directions during the drag.
    const Point path[] = {{10, 10}, {14, 13}, {20, 5}, {4, 2}, {9, 18}, {2, 21}};
    for (uint16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Grid g;
        TraxisSelRect r{0, 0, 0, 0};
        EXPECT_EQ(STARTSELECTION(&g.window, 8, 9, &r, mode), g.previousHolder);
        EXPECT_TRUE(g.captured);
        EXPECT_EQ(g.Count(), 0);
        for (const Point &p : path) {
            EXPECT_EQ(UPDATESELECTION(&g.window, p.x, p.y, &r, mode), 1);
            // Compared after each step, because a stray pixel might be flipped back by a later
            // one.
            EXPECT_EQ(g.pixels, Reference(TraxisSelRect{8, 9, p.x, p.y}, mode));
        }
        ENDSELECTION(&g.window, 2, 21, &r);
        EXPECT_FALSE(g.captured);
        // After ENDSELECTION the rectangle must still describe what is on the grid; clearing with
        // any other corner would leave pixels set.
        CLEARSELECTION(&g.window, &r, mode);
        EXPECT_EQ(g.Count(), 0);
    }
}

TEST(Selection, GrowingThenShrinkingAnAreaRestoresIt)
{
    Grid g;
    TraxisSelRect r{0, 0, 0, 0};
    STARTSELECTION(&g.window, 5, 5, &r, 2);
    UPDATESELECTION(&g.window, 15, 12, &r, 2);
    UPDATESELECTION(&g.window, 15, 12, &r, 2); // same corner: nothing inverted
    EXPECT_EQ(g.Count(), 10 * 7);
    // Back on the anchor the area is empty, so the 70 pixels of the 10 x 7 area must all be
    // inverted back.
    UPDATESELECTION(&g.window, 5, 5, &r, 2);
    EXPECT_EQ(g.Count(), 0);
}

TEST(Selection, StartingAgainRemovesOrExtendsTheOldSelection)
{
    Grid g;
    TraxisSelRect r{0, 0, 0, 0};
    STARTSELECTION(&g.window, 4, 4, &r, 1);
    UPDATESELECTION(&g.window, 12, 10, &r, 1);
    // New selection: the old frame goes, the new one starts collapsed at the point.
    STARTSELECTION(&g.window, 6, 7, &r, 1);
    EXPECT_EQ(g.Count(), 0);
    EXPECT_EQ((std::vector<int16_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int16_t>{6, 7, 6, 7}));
    UPDATESELECTION(&g.window, 10, 12, &r, 1);
    // Extension (high byte 1): the anchor stays, the corner moves to the point.
    STARTSELECTION(&g.window, 18, 20, &r, 0x0101);
    // The low byte of the mode still selects the shape, so the reference is an outline, mode 1.
    EXPECT_EQ(g.pixels, Reference(TraxisSelRect{6, 7, 18, 20}, 1));
}

TEST(Selection, OperationsComeInTheDocumentedOrder)
{
    using Ops = std::vector<std::string>;
    const std::string pen = "rop " + std::to_string(TRAXIS_R2_NOTXORPEN);
    const std::string back = "rop " + std::to_string(TRAXIS_R2_COPYPEN);
    // The area update moves the corner from (6, 8) to (9, 12) and inverts the difference alone: 4
    // x 4 pixels below and 3 x 9 at the right make 43, which is the new area of 63 less the old
    // 20.
    struct Case {
        const char *name;
        std::function<void(Grid &, TraxisSelRect &)> call;
        Ops ops;
    } cases[] = {
        {"outline update: old frame, then the new one from the anchor",
         [](Grid &g, TraxisSelRect &r) { UPDATESELECTION(&g.window, 9, 12, &r, 1); },
         {"getDC", pen, "moveTo 2 3", "lineTo 6 3", "lineTo 6 8", "lineTo 2 8", "lineTo 2 3",
          "lineTo 9 3", "lineTo 9 12", "lineTo 2 12", "lineTo 2 3", back, "releaseDC"}},
        {"area update: the strip below the old corner, then the one right of it",
         [](Grid &g, TraxisSelRect &r) { UPDATESELECTION(&g.window, 9, 12, &r, 2); },
         {"getDC", "invert 2 8 4 4", "invert 6 3 3 9", "releaseDC"}},
        {"clear of an area", [](Grid &g, TraxisSelRect &r) { CLEARSELECTION(&g.window, &r, 2); },
         {"getDC", "invert 2 3 4 5", "releaseDC"}},
        {"extending start: remove, draw to the new corner, capture",
         [](Grid &g, TraxisSelRect &r) { STARTSELECTION(&g.window, 1, 1, &r, 0x0102); },
         {"getDC", "invert 2 3 4 5", "releaseDC", "getDC", "invert 2 3 -1 -2", "releaseDC",
          "setCapture"}},
        {"other mode: a drawing context but nothing drawn",
         [](Grid &g, TraxisSelRect &r) { UPDATESELECTION(&g.window, 9, 12, &r, 0); },
         {"getDC", "releaseDC"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        // The rectangle is set without being drawn. That is enough here, as only the log is
        // compared and not the pixels.
        TraxisSelRect r{2, 3, 6, 8};
        c.call(g, r);
        EXPECT_EQ(g.ops, c.ops);
    }
}

TEST(Selection, OtherModesDrawNothingButStillTrack)
{
    // 0x0100 has the extension bit set and a low byte of 0, so it starts by keeping the anchor
    // but, like 0 and 3, selects no shape.
    for (uint16_t mode : {0, 3, 0x0100}) {
        Grid g;
        TraxisSelRect r{2, 2, 2, 2};
        STARTSELECTION(&g.window, 3, 3, &r, mode);
        EXPECT_TRUE(g.captured);
        UPDATESELECTION(&g.window, 9, 8, &r, mode);
        EXPECT_EQ(r.right, 9);
        EXPECT_EQ(r.bottom, 8);
        CLEARSELECTION(&g.window, &r, mode);
        EXPECT_EQ(g.Count(), 0);
        EXPECT_EQ(g.openDCs, 0);
    }
}

} // namespace
