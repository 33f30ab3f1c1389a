// SPDX-License-Identifier: GPL-3.0-or-later
// Texts composed aside and copied onto the surface only where their rows differ set the very
// pixels that filling the box and setting each glyph point on the surface sets, and what they
// report as drawn holds every pixel they changed: for both fonts, every alignment, both
// background modes, clip columns, the surface's edges and glyphs that overhang their box.
#include "platform/dc.h"
#include "changed_bounds.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

QImage patterned(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, ((x / 5 + y / 3) % 4 == 0) ? 0xff000000u : ((x + y) % 7 == 0 ? 0xffff0000u : 0xffffffffu));
    return img;
}

// Whether every pixel that differs between `before` and `after` lies in one of `rects`.
bool Covers(const QImage &before, const QImage &after, std::span<const CRect> rects)
{
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            bool in = false;
            for (const CRect &r : rects)
                in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            if (!in)
                return false;
        }
    return true;
}

struct TextCall {
    int x, y;
    std::string text;
};

// Texts inside, across each edge and off the surface; ones drawn again where they stand, and
// shorter, longer and empty ones at a place drawn at before (its box widens and is wiped whole).
const std::vector<TextCall> &Calls()
{
    static const std::vector<TextCall> calls = {
        {40, 30, "Vrms 1.234 V"}, {40, 30, "Vrms 1.234 V"}, {40, 30, "Vrms 1.2"},  {40, 30, "Vrms 1.2345678 mV"},
        {40, 30, ""},             {-13, 12, "jjj|Wq_"},     {150, 50, "Freq 12.5"}, {60, 2, "\xc5\xc9gy@"},
        {70, 79, "Tgjpq\xc7"},    {-500, 40, "far left"},   {60, -40, "above"},     {60, 200, "below"},
        {5, 60, "((j))[y]{|}"},   {5, 60, "(j)"},           {170, 20, "\xc5j"},     {0, 0, " "},
        {90, 70, "RJ\xee"},
    };
    return calls;
}

struct TextSetup {
    std::string name;
    int font;
    int bkMode;
    unsigned align;
    std::vector<CDC::ColumnRange> columns;
    bool unchangedPixels = true;
};

} // namespace

TEST(DcComposedText, SetsThePixelsOfThePlainWayAndReportsAllItChanged)
{
    const std::vector<TextSetup> setups = {
        {"fixed opaque", ANSI_FIXED_FONT, OPAQUE, TA_LEFT | TA_TOP, {}},
        {"proportional opaque bottom", ANSI_VAR_FONT, OPAQUE, TA_LEFT | TA_BOTTOM, {}},
        {"fixed right baseline", ANSI_FIXED_FONT, OPAQUE, TA_RIGHT | TA_BASELINE, {}},
        {"proportional centred transparent", ANSI_VAR_FONT, TRANSPARENT, TA_CENTER | TA_BOTTOM, {}},
        {"fixed opaque in columns", ANSI_FIXED_FONT, OPAQUE, TA_LEFT | TA_TOP, {{-10, 3}, {45, 52}, {58, 59}, {150, 400}}},
        {"proportional transparent in columns", ANSI_VAR_FONT, TRANSPARENT, TA_LEFT | TA_BASELINE, {{20, 70}}},
        {"in no column", ANSI_FIXED_FONT, OPAQUE, TA_LEFT | TA_TOP, {{0, 0}}},
        {"every pixel counted", ANSI_VAR_FONT, OPAQUE, TA_CENTER | TA_TOP, {}, false},
    };
    bool overhangSeen = false;
    for (const TextSetup &s : setups) {
        QImage plain = patterned(180, 80), fast = plain.copy();
        SurfaceTextPlaces plainPlaces, fastPlaces;
        CDC plainDc(&plain), fastDc(&fast);
        for (auto [dc, places] : {std::pair{&plainDc, &plainPlaces}, std::pair{&fastDc, &fastPlaces}}) {
            dc->SetTextPlaces(places);
            dc->SelectStockObject(s.font);
            dc->SetBkMode(s.bkMode);
            dc->SetTextAlign(s.align);
            dc->SetTextColor(RGB(0, 0, 160));
            dc->SetBkColor(RGB(255, 255, 200));
            dc->SetClipColumns(s.columns);
        }
        for (size_t i = 0; i < Calls().size(); ++i) {
            const TextCall &c = Calls()[i];
            drawingShortcuts().unchangedPixels = s.unchangedPixels;
            drawingShortcuts().composedText = false;
            plainDc.TextOut(c.x, c.y, c.text);
            drawingShortcuts().composedText = true;
            const QImage before = fast.copy();
            fastDc.ResetDirtyRect();
            fastDc.TextOut(c.x, c.y, c.text);
            drawingShortcuts().Reset();
            ASSERT_EQ(fast, plain) << s.name << ", text " << i;
            EXPECT_TRUE(Covers(before, fast, fastDc.GetDirtyRects())) << s.name << ", text " << i;
            EXPECT_TRUE(contains({0, 0, 180, 80}, fastDc.GetDirtyRect())) << s.name << ", text " << i;
            if (s.bkMode == TRANSPARENT && s.columns.empty() && s.align == (TA_CENTER | TA_BOTTOM)) {
                // Some glyphs set pixels outside the box the text's extent gives.
                const CSize ext = fastDc.GetTextExtent(c.text);
                const CRect box{c.x - ext.cx / 2, c.y - ext.cy, c.x - ext.cx / 2 + ext.cx, c.y};
                const CRect ink = changedBounds(before, fast);
                overhangSeen = overhangSeen || (ink.left < ink.right && !contains(box, ink));
            }
        }
        if (s.unchangedPixels) {
            // Drawn again over themselves, texts change nothing and report nothing drawn.
            for (size_t i = 0; i < Calls().size(); ++i) {
                fastDc.ResetDirtyRect();
                const QImage before = fast.copy();
                fastDc.TextOut(Calls()[i].x, Calls()[i].y, Calls()[i].text);
                plainDc.TextOut(Calls()[i].x, Calls()[i].y, Calls()[i].text);
                EXPECT_EQ(fast, plain) << s.name << ", again " << i;
                if (fast == before) {
                    EXPECT_TRUE(fastDc.GetDirtyRects().empty()) << s.name << ", again " << i;
                }
            }
        }
    }
    EXPECT_TRUE(overhangSeen);
}

namespace {

struct Step {
    int x, y;
    unsigned align;
    int font;
    std::string text;
};

} // namespace

// With the memory of texts, a text drawn over a remembered one at its place composes only the
// columns of the characters that differ. Step by step the surface is that of the plain way and
// what is reported drawn holds every changed pixel: figures that change in a digit or in all,
// characters of other widths that move the rest, glyphs reaching into their neighbours, texts
// across the surface's edges, right-aligned texts, and places whose box widens.
TEST(DcComposedText, TextsOverRememberedOnesSetThePixelsOfThePlainWay)
{
    constexpr unsigned L = TA_LEFT | TA_BOTTOM, R = TA_RIGHT | TA_BOTTOM;
    constexpr int F = ANSI_FIXED_FONT, V = ANSI_VAR_FONT;
    const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
        {"figures",
         {{20, 30, L, F, "  9.969 mV    "}, {20, 30, L, F, "  9.975 mV    "}, {20, 30, L, F, "-25.710 uV    "},
          {20, 30, L, F, "  1.002 mSec      "}, {20, 30, L, F, "999.984 uSec      "}, {20, 30, L, F, "  1.002 mSec      "},
          {20, 30, L, F, "  1.0"}, {20, 30, L, F, ""}, {20, 30, L, F, "  1.002 mSec      "}}},
        {"proportional widths",
         {{10, 50, L, V, "Vrms 1.111 V"}, {10, 50, L, V, "Vrms 1.1W1 V"}, {10, 50, L, V, "Vrms 1.iii V"},
          {10, 50, L, V, "Vrms i.iii V"}, {10, 50, L, V, "WWrms 1.111 V"}, {10, 50, L, V, "Vrms 1.111 V"}}},
        {"overhanging glyphs",
         {{30, 40, L, V, "a\xc5" "b(q)"}, {30, 40, L, V, "ajb(q)"}, {30, 40, L, V, "a\xc5" "b(j)"}, {30, 40, L, V, "ggg(j)"},
          {30, 40, L, F, "[j]_\xc7"}, {30, 40, L, F, "[y]_\xc7"}, {30, 40, L, F, "[j]_\xc7"}, {30, 40, L, F, "RRR"},
          {30, 40, L, F, "RbR"}, {30, 40, L, F, "RRR"}, {30, 40, L, V, "aJb"}, {30, 40, L, V, "aib"},
          {30, 40, L, V, "aJb"}, {30, 40, L, V, "x\xeex"}, {30, 40, L, V, "xox"}, {30, 40, L, V, "x\xeex"}}},
        {"edges",
         {{-9, 13, L, F, "jjjj 12"}, {-9, 13, L, F, "yyjj 13"}, {150, 79, L, V, "Freq 12.5 Hz"},
          {150, 79, L, V, "Freq 12.7 Hz"}, {150, 79, L, V, "Freq 1"}, {-9, 13, L, F, "jjjy 12"}}},
        {"right-aligned",
         {{170, 60, R, V, "1.234 s"}, {170, 60, R, V, "1.284 s"}, {170, 60, R, V, "11.284 s"}, {170, 60, R, V, "1.2 s"}}},
        {"place widens", {{10, 20, L, F, "1.2"}, {10, 20, L, F, "1.2345"}, {10, 20, L, F, "1.2"}}},
        {"blanks widen", {{10, 20, L, F, "    "}, {10, 20, L, F, "    X"}, {10, 20, L, F, "    "}}},
        {"place shrinks", {{10, 20, L, F, "1.2345"}, {10, 20, L, F, "1.2"}, {10, 20, L, F, "1.2345"}, {10, 20, L, F, "1.2"}}},
        {"two places", {{10, 20, L, F, "1.25"}, {31, 20, L, F, "77"}, {10, 20, L, F, "1.35"}, {31, 20, L, F, "78"},
                        {10, 20, L, F, "1.25"}}},
    };
    for (const auto &[name, steps] : scripts) {
        QImage plain = patterned(180, 80), fast = plain.copy();
        SurfaceTextPlaces plainPlaces, fastPlaces;
        SurfaceTextMemory memory;
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step &st = steps[i];
            auto draw = [&st](CDC &dc, SurfaceTextPlaces &places) {
                dc.SetTextPlaces(&places);
                dc.SelectStockObject(st.font);
                dc.SetTextAlign(st.align);
                dc.SetTextColor(RGB(0, 0, 160));
                dc.TextOut(st.x, st.y, st.text);
            };
            drawingShortcuts() = DrawingShortcuts::None();
            {
                CDC dc(&plain);
                draw(dc, plainPlaces);
            }
            drawingShortcuts().Reset();
            const QImage before = fast.copy();
            CDC dc(&fast, &memory);
            draw(dc, fastPlaces);
            ASSERT_EQ(fast, plain) << name << ", step " << i;
            EXPECT_TRUE(Covers(before, fast, dc.GetDirtyRects())) << name << ", step " << i;
        }
    }
}
