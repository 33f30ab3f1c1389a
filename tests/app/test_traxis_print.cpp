// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the scope window: the picture on paper looks as on the screen. The frame's top line
// runs on under the sweep stamp, and the dotted grid and the dashed second cursor keep the
// steps they have on the screen, in logical units, instead of a printer dot or three.
#include "app_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include <algorithm>

#include "platform/mdichild.h"

namespace {

// A letter page: 8.5 x 11 inches at `dpi`. The scope picture's logical unit is 0.01 inch, and
// the 600 x 900 area is centred on the page: logical (x, y) lies at ((x + 125), (y + 100))
// hundredths of an inch from the page's top left corner.
constexpr int kPageWidthIn100 = 850, kPageHeightIn100 = 1100;
int DeviceX(int x, int dpi) { return (x + (kPageWidthIn100 - 600) / 2) * dpi / 100; }
int DeviceY(int y, int dpi) { return (y - (900 - kPageHeightIn100) / 2) * dpi / 100; }

int Darkness(QRgb p) { return 765 - qRed(p) - qGreen(p) - qBlue(p); }

// Lengths of the runs of pixels that satisfy `on`, along `count` pixels from `from` by `step`.
template <class On> std::vector<int> Runs(const QImage &img, QPoint from, QPoint step, int count, On on)
{
    std::vector<int> runs;
    int run = 0;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + step * i;
        if (on(img.pixel(p))) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

int Median(std::vector<int> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

class PrintTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(RunUntilSweepComplete());
        CMDIChildWnd *active = frame->MDIGetActive();
        view = active ? dynamic_cast<CTraxisView *>(active->GetActiveView()) : nullptr;
        ASSERT_NE(view, nullptr);
        // Cursor pair 1 (solid) at x 335, y 130; pair 2 (dashed) at x 225, y 170: on no
        // division line.
        view->OnLButtonDown(CPoint{335, 130});
        view->OnRButtonDown(CPoint{225, 170});
        ASSERT_EQ(view->cursorPixels[0][1].x, 225 - kGraticule.left);
    }
    CTraxisView *view = nullptr;
};

} // namespace

TEST_F(PrintTest, TheTopLineRunsOnUnderTheSweepStamp)
{
    // Printed as vector output at 1200 dpi, looked at a quarter of that, as a viewer or a
    // preview shows a page.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(1200);
    svg.setSize(QSize(kPageWidthIn100 * 12, kPageHeightIn100 * 12));
    svg.setViewBox(QRect(0, 0, kPageWidthIn100 * 12, kPageHeightIn100 * 12));
    view->PrintOnDevice(svg);
    buffer.close();
    QSvgRenderer renderer(buffer.data());
    ASSERT_TRUE(renderer.isValid());
    constexpr int dpi = 300;
    QImage page(kPageWidthIn100 * dpi / 100, kPageHeightIn100 * dpi / 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        renderer.render(&painter, QRectF(page.rect()));
    }

    // The line's ink per column, over the rows around it: under the stamp (centred on the
    // graticule) as where no text stands (between the stamp and the end time).
    const int y = DeviceY(kGraticule.top, dpi);
    auto ink = [&](int x) {
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            sum += Darkness(page.pixel(x, y + dy));
        return sum;
    };
    const int clear = ink(DeviceX(470, dpi));
    ASSERT_GT(clear, 200);
    const int centre = DeviceX((kGraticule.left + kGraticule.right) / 2, dpi);
    for (int x = centre - 60 * dpi / 100; x <= centre + 60 * dpi / 100; ++x)
        ASSERT_GE(ink(x), clear * 9 / 10) << "the line is broken at x " << x;
}

TEST_F(PrintTest, GridAndSecondCursorKeepTheirStepsOnPaper)
{
    constexpr int dpi = 300; // three printer dots per logical unit
    QImage page(kPageWidthIn100 * dpi / 100, kPageHeightIn100 * dpi / 100, QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    page.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    page.fill(Qt::white);
    view->PrintOnDevice(page);

    // On the screen a dot of the grid is 3 units and a dash of cursor 2 is 18 units on, 6 off.
    const auto black = [](QRgb p) { return (p & 0xFFFFFFu) == 0; };
    const auto blue = [](QRgb p) { return (p & 0xFFFFFFu) == 0x0000FFu; };
    const auto notWhite = [](QRgb p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; };
    const int plotWidth = 500 * dpi / 100, plotHeight = 240 * dpi / 100;
    const QPoint gridRow(DeviceX(kGraticule.left, dpi) + 1, DeviceY(kGraticule.top + 80, dpi));
    EXPECT_NEAR(Median(Runs(page, gridRow, {1, 0}, plotWidth - 2, black)), 3 * dpi / 100, 1);

    const QPoint cursor2(DeviceX(225, dpi), DeviceY(kGraticule.top, dpi) + 1);
    const std::vector<int> dashes = Runs(page, cursor2, {0, 1}, plotHeight - 2, blue);
    EXPECT_NEAR(Median(dashes), 18 * dpi / 100, 2);
    EXPECT_GE(dashes.size(), 8u);
    // Cursor 1 stays solid: only the red trace crossing it breaks it.
    const QPoint cursor1(DeviceX(335, dpi), DeviceY(kGraticule.top, dpi) + 1);
    EXPECT_LE(Runs(page, cursor1, {0, 1}, plotHeight - 2, notWhite).size(), 1u);
}
