// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A view that draws a frame in OnDraw and records what the framework asked of it.
class ProbeView : public CScrollView {
public:
    // Window and scroll area start at the same size, so a logical point is also the client point
    // of the same numbers until a test resizes or scrolls the view.
    ProbeView()
    {
        SetScrollSizes(MM_TEXT, {300, 200});
        resize(300, 200);
    }
    // The frame is closed: each LineTo leaves out its end pixel, and the next line sets it as its
    // own start. Tests can therefore probe corners such as (290, 190).
    void OnDraw(CDC &dc) override
    {
        ++draws;
        printing = dc.IsPrinting();
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
        dc.MoveTo(10, 10);
        dc.LineTo(290, 10);
        dc.LineTo(290, 190);
        dc.LineTo(10, 190);
        dc.LineTo(10, 10);
    }
    // New samples are drawn straight into the surface through a client context, without OnDraw.
    // Any other hint only invalidates, with erase, so the drawing waits for the event loop and
    // wipes what was added directly.
    void OnUpdate(DocView *, int16_t hint) override
    {
        hints.push_back(hint);
        if (hint == HINT_NEW_SAMPLES) {
            CClientDC dc(this);
            // The null print info marks screen drawing, so the override below keeps the mapping
            // the base class sets.
            OnPrepareDC(dc, nullptr);
            dc.SelectPen({PS_SOLID, 0, RGB(255, 0, 0)});
            dc.MoveTo(50, 100);
            dc.LineTo(60, 100);
        } else {
            Invalidate(true);
        }
    }
    void OnLButtonDown(CPoint p) override { clicks.push_back(p); }
    void OnKeyDown(int vk, int) override { keys.push_back(vk); }
    void OnChar(unsigned c, int) override { chars.push_back(c); }
    void OnPrepareDC(CDC &dc, CPrintInfo *info) override
    {
        CScrollView::OnPrepareDC(dc, info);
        // Only a print job gets this mapping: 300 x 200 logical units stretched over 3 x 2 inches.
        // At 200 dpi the viewport would be 600 x 400 device pixels, two for each unit.
        if (info) {
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(300, 200);
            dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX) * 3, dc.GetDeviceCaps(LOGPIXELSY) * 2);
        }
    }
    void OnPrint(CDC &dc, CPrintInfo &info) override
    {
        // Copied before the base class runs, so the test sees the rectangle as it was handed in.
        rectDraw = info.rectDraw;
        CScrollView::OnPrint(dc, info);
    }
    bool OnPreparePrinting(CPrintInfo &info) override
    {
        ++prepared;
        return DoPreparePrinting(info);
    }
    void OnEndPrinting(CDC &, CPrintInfo &) override { ++ended; }

    int draws = 0;
    bool printing = false;
    int prepared = 0;
    int ended = 0;
    CRect rectDraw;
    std::vector<int16_t> hints;
    std::vector<CPoint> clicks;
    std::vector<int> keys;
    std::vector<unsigned> chars;
};

// Forces the alpha byte to opaque, because qRgb() yields opaque values while an image without an
// alpha channel may hold anything in that byte.
QRgb px(const QImage &img, int x, int y) { return img.pixel(x, y) | 0xff000000u; }

} // namespace

TEST(ScrollView, InvalidationClearsTheSurfaceAndDrawsAtTheNextTurn)
{
    CDocument doc;
    ProbeView view;
    view.SetDocument(&doc);
    ASSERT_EQ(doc.Views().size(), 1u);
    // Lets repaints left from construction and attaching run first, so that the count taken next
    // changes only through the updates below.
    QCoreApplication::processEvents();
    const int before = view.draws;
    doc.UpdateAllViews(nullptr, HINT_NEW_SAMPLES); // drawn at once into the surface
    EXPECT_EQ(px(view.Surface(), 50, 100), qRgb(255, 0, 0));
    doc.UpdateAllViews(nullptr, HINT_REDRAW);
    doc.UpdateAllViews(nullptr, HINT_REDRAW);
    EXPECT_EQ(view.draws, before); // not yet
    EXPECT_TRUE(view.IsRepaintPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.draws, before + 1); // both invalidations make one repaint
    // The red pixel is white again because the erase cleared the surface, and OnDraw draws only
    // the frame.
    EXPECT_EQ(px(view.Surface(), 50, 100), 0xffffffffu);
    EXPECT_EQ(px(view.Surface(), 10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(px(view.Surface(), 290, 190), qRgb(0, 0, 0));
    view.SetDocument(nullptr);
    EXPECT_TRUE(doc.Views().empty());
}

TEST(ScrollView, ScrolledClientDrawingLandsAtItsLogicalPlace)
{
    ProbeView view;
    view.resize(120, 90); // smaller than the scroll area: scroll bars appear
    view.show();
    QCoreApplication::processEvents();
    view.ScrollToPosition({40, 30});
    EXPECT_EQ(view.GetDeviceScrollPosition(), (CPoint{40, 30}));
    // Called directly, as the view has no document here; the handler ignores that argument.
    view.OnUpdate(nullptr, HINT_NEW_SAMPLES);
    EXPECT_EQ(px(view.Surface(), 50, 100), qRgb(255, 0, 0));
    // The shown window is the surface moved by the scroll position.
    const QImage shot = view.grab().toImage();
    // Logical (50, 100) less the scroll position (40, 30) gives window point (10, 70).
    EXPECT_EQ(px(shot, 10, 70), qRgb(255, 0, 0));
}

TEST(ScrollView, AWindowLargerThanTheScrollAreaShowsAllThatIsDrawnInIt)
{
    // Drawing beyond the scroll area (a long text, say) shows where the window reaches.
    struct WideDrawing : ProbeView {
        // The line ends at (480, 250), well outside the 300 x 200 scroll area set by the base
        // constructor, so it can show only if the surface grows with the window.
        void OnDraw(CDC &dc) override
        {
            dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
            dc.MoveTo(10, 150);
            dc.LineTo(480, 250);
        }
    } view;
    view.resize(500, 260);
    view.show();
    QCoreApplication::processEvents();
    view.UpdateWindow();
    EXPECT_GE(view.Surface().width(), 500);
    EXPECT_GE(view.Surface().height(), 260);
    const QImage shot = view.grab().toImage();
    // The end point x = 480 is left out, so 479 is the last column drawn.
    EXPECT_EQ(px(shot, 479, 250), qRgb(0, 0, 255));
    EXPECT_EQ(px(shot, 10, 150), qRgb(0, 0, 255));
}

TEST(ScrollView, MouseAndKeysReachTheHandlersInClientCoordinates)
{
    ProbeView view;
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(33, 44));
    ASSERT_EQ(view.clicks.size(), 1u);
    EXPECT_EQ(view.clicks[0], (CPoint{33, 44}));
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_S);
    // The arrow key produces a key code but no character. The letter key produces both: the
    // upper-case key code and, without Shift, the lower-case character.
    EXPECT_EQ(view.keys, (std::vector<int>{VK_LEFT, 'S'}));
    EXPECT_EQ(view.chars, (std::vector<unsigned>{'s'}));
}

TEST(ScrollView, PrintingRunsOnDrawWithTheViewsMapping)
{
    ProbeView view;
    QImage page(600, 500, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937); // 100 dpi
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    view.PrintOnDevice(page);
    EXPECT_TRUE(view.printing);
    EXPECT_EQ(view.prepared, 1);
    EXPECT_EQ(view.ended, 1);
    // 300 x 200 logical units on 3 x 2 inches at 100 dpi: one unit per device pixel.
    EXPECT_EQ(view.rectDraw, (CRect{0, 0, 600, 500}));
    EXPECT_EQ(px(page, 100, 10), qRgb(0, 0, 0));
    EXPECT_EQ(px(page, 290, 100), qRgb(0, 0, 0));

    QTemporaryDir dir;
    const QString path = dir.filePath("view.pdf");
    EXPECT_TRUE(view.PrintToPdf(path));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    // The PDF job passes through the same hooks as the image job, so the end count goes from 1 to
    // 2.
    EXPECT_EQ(view.ended, 2);
    QString error;
    // The parent directory does not exist, so the file cannot be created; the call must return
    // false and fill in the reason.
    EXPECT_FALSE(view.PrintToPdf(dir.filePath("missing/dir/view.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// The flags the kernel lists for the mapping that holds `address` ("hg": advised huge pages).
std::string MappingFlags(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int dash = line.indexOf('-'), space = line.indexOf(' ');
        // A mapping starts with a header line such as "7f00-7f80 rw-p ...", its detail lines
        // following. A dash before the first space tells the header from the details, and `inside`
        // stays in force until the next header.
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false, ok2 = false;
            const uintptr_t from = line.left(dash).toULongLong(&ok1, 16);
            const uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            // The range is half open: with 1000-2000, address 2000 belongs to the next mapping.
            if (ok1 && ok2)
                inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            // Cutting the eight characters of "VmFlags:" keeps the blank after it, so even the
            // first flag can be searched for with a leading space.
            return line.mid(8).toStdString();
        }
    }
    return {};
}

// Draws nothing itself, so the surface holds just the background and what the test puts there.
class WideView : public CScrollView {
public:
    explicit WideView(CSize size) { SetScrollSizes(MM_TEXT, size); }
    void OnDraw(CDC &) override {}
};

} // namespace

// A wide surface, on which a trace steps down column after column, is advised to use huge
// pages; a small one is plain memory. Both draw alike.
TEST(ViewSurface, LargeSurfacesAreAdvisedToUseHugePages)
{
    WideView wide({4200, 700});
    WideView small({300, 200});
    // A kernel without huge pages takes no such advice.
    if (QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"))) {
        EXPECT_NE(MappingFlags(wide.Surface().constBits()).find(" hg"), std::string::npos)
            << MappingFlags(wide.Surface().constBits());
    }
    // 2u << 20 is 2 MiB. The start of the wide surface must be a multiple of that, whether or not
    // the kernel offers huge pages.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.Surface().constBits()) % (2u << 20), 0u);
    EXPECT_EQ(MappingFlags(small.Surface().constBits()).find(" hg"), std::string::npos);
    for (WideView *v : {&wide, &small}) {
        CClientDC dc(v);
        dc.SelectPen({PS_SOLID, 0, RGB(255, 0, 0)});
        dc.MoveTo(5, 5);
        dc.LineTo(5, 150);
        EXPECT_EQ(v->Surface().pixel(5, 100), qRgb(255, 0, 0));
        // The neighbouring column stays white: a pen of width 0 draws a line one pixel wide.
        EXPECT_EQ(v->Surface().pixel(6, 100), qRgb(255, 255, 255));
    }
}
