// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Picture in the running program, and the headless mode's --picture: each
// format holds the whole view, and the SVG and PDF drawn back at the PNG's size show the PNG's
// layout (graticule, traces, texts).
#include "app_fixture.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSvgRenderer>

#include "app/headless.h"
#include "app/scopepicture.h"
#include "platform/mdichild.h"
#include "platform/picture.h"
#include "tests/support/picture_match.h"

namespace {

// Pixels of a trace colour: channel 1 is drawn blue, channel 2 red.
struct TracePixels {
    int blue = 0;
    int red = 0;
};

TracePixels CountTracePixels(const QImage &image, const QRect &area)
{
    TracePixels n;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 80)
                ++n.blue;
            else if (qRed(c) > qBlue(c) + 80 && qRed(c) > qGreen(c) + 80)
                ++n.red;
        }
    return n;
}

// The SVG and the PDF at `stem`.svg / .pdf drawn back at the size of `png`, and compared.
void ExpectVectorsMatch(const QImage &png, const QString &stem)
{
    {
        SCOPED_TRACE("svg");
        picture_match::ExpectSameLayout(png, picture_match::RasterizeSvg(stem + QStringLiteral(".svg"), png.size()));
    }
    SCOPED_TRACE("pdf");
    if (!picture_match::HavePdfRasterizer())
        FAIL() << "pdftoppm (poppler-utils) is needed to draw the PDF back";
    picture_match::ExpectSameLayout(png, picture_match::RasterizePdf(stem + QStringLiteral(".pdf"), png.size()));
}

// A PDF with exactly one page of drawing and no bitmap in it.
void ExpectOneVectorPage(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
    EXPECT_GT(pdf.size(), 2000);
}

class PictureAppTest : public AppTest {
protected:
    bool Export(const QString &path)
    {
        promptAnswer = path;
        QAction *action = frame->FindMenuAction(ID_FILE_EXPORT_PICTURE);
        if (!action)
            return false;
        action->trigger();
        QCoreApplication::processEvents();
        return QFile::exists(path);
    }
    CView *ActiveView() const
    {
        CMDIChildWnd *active = frame->MDIGetActive();
        return active ? dynamic_cast<CView *>(active->GetActiveView()) : nullptr;
    }
};

} // namespace

TEST_F(PictureAppTest, ExportPictureWritesTheScopeWindowInEachFormat)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    CView *view = ActiveView();
    ASSERT_NE(view, nullptr);
    // A window smaller than its drawing: the picture is the whole drawing all the same.
    frame->MDIGetActive()->resize(420, 300);
    QCoreApplication::processEvents();

    // PNG: the whole scope view, traces of both channels inside the graticule.
    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.png"))));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].saveMode);
    EXPECT_EQ(prompts[0].filters, PictureFilters());
    EXPECT_TRUE(prompts[0].initialName.endsWith(QStringLiteral(".png")));
    const QImage png = QImage(FilePath(QStringLiteral("scope.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), QSize(700, 500));
    EXPECT_EQ(png, view->Surface().copy(0, 0, 700, 500).convertToFormat(QImage::Format_RGB32));
    const TracePixels inPng = CountTracePixels(png, QRect(61, 61, 498, 238));
    EXPECT_GT(inPng.blue, 400);
    EXPECT_GT(inPng.red, 400);

    // SVG and PDF: the same picture in vectors.
    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.svg"))));
    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.pdf"))));
    ExpectOneVectorPage(FilePath(QStringLiteral("scope.pdf")));
    ExpectVectorsMatch(png, FilePath(QStringLiteral("scope")));
    EXPECT_TRUE(boxes->records.empty());
    // Pictures do not hold acquisition as printing does.
    EXPECT_EQ(sweepCycle().holdMask & HOLD_PRINTING, 0);
}

TEST_F(PictureAppTest, ExportPictureWritesTheWholeSpectrumWindowAndReportsErrors)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    QCoreApplication::processEvents();
    ASSERT_TRUE(RunUntilSweepComplete());
    auto *spectrum = dynamic_cast<CScrollView *>(ActiveView());
    ASSERT_NE(spectrum, nullptr);
    // The window shows only the top of its drawing.
    frame->MDIGetActive()->resize(500, 360);
    QCoreApplication::processEvents();
    const CSize total = spectrum->GetTotalSize();
    ASSERT_LT(spectrum->height(), total.cy);

    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.png"))));
    // Offered under a name of its own, not the scope window's.
    ASSERT_EQ(frame->MDIGetActive()->windowTitle(), QStringLiteral("Live1:2"));
    EXPECT_EQ(prompts.back().initialName, QStringLiteral("Live1-2.png"));
    const QImage png = QImage(FilePath(QStringLiteral("spectrum.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), QSize(total.cx, total.cy));
    // The readout table below the part in view is in the picture.
    int belowView = 0;
    for (int y = spectrum->height(); y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            belowView += picture_match::InkOf(png.pixel(x, y)) == picture_match::kDark ? 1 : 0;
    EXPECT_GT(belowView, 500);
    EXPECT_GT(CountTracePixels(png, png.rect()).blue, 100);

    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.svg"))));
    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.pdf"))));
    ExpectOneVectorPage(FilePath(QStringLiteral("spectrum.pdf")));
    ExpectVectorsMatch(png, FilePath(QStringLiteral("spectrum")));

    // A name without a picture suffix: a message box, and no file.
    EXPECT_FALSE(Export(FilePath(QStringLiteral("spectrum.bmp"))));
    ASSERT_EQ(boxes->records.size(), 1u);
    EXPECT_TRUE(boxes->records[0].text.contains(QStringLiteral("spectrum.bmp")));
}

// The headless mode draws the scope view of its last sweep offscreen, the same picture in each
// format.
TEST(HeadlessPicture, ShowsTheLastSweepAlikeInEachFormat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetHeadlessPictureWriter(WriteScopePicture);
    for (const char *name : {"last.png", "last.svg", "last.pdf"}) {
        SCOPED_TRACE(name);
        ResetProgramValues();
        const QString path = dir.filePath(QString::fromLatin1(name));
        std::vector<std::string> args{"traxis",  "--headless", "--driver", TRAXIS_BIN_DIR "/libtraxisdrv-sim.so",
                                      "--sweeps", "1",         "--picture", path.toStdString()};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(RunHeadless(static_cast<int>(argv.size()), argv.data()), 0);
    }
    QImage png = QImage(dir.filePath(QStringLiteral("last.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), QSize(700, 500));
    const TracePixels n = CountTracePixels(png, QRect(61, 61, 498, 238));
    EXPECT_GT(n.blue, 400);
    EXPECT_GT(n.red, 400);
    ExpectOneVectorPage(dir.filePath(QStringLiteral("last.pdf")));
    // Each run stamps its sweep with the clock: that text is left out of the comparison.
    const QRect stamp(200, 38, 220, 23);
    auto withoutStamp = [&](QImage image) {
        if (!image.isNull())
            QPainter(&image).fillRect(stamp, Qt::white);
        return image;
    };
    png = withoutStamp(png);
    for (const char *format : {"svg", "pdf"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("last.") + QLatin1String(format));
        if (QLatin1String(format) == QLatin1String("pdf") && !picture_match::HavePdfRasterizer()) {
            ADD_FAILURE() << "pdftoppm (poppler-utils) is needed to draw the PDF back";
            continue;
        }
        const QImage raster = QLatin1String(format) == QLatin1String("svg") ? picture_match::RasterizeSvg(path, png.size())
                                                                           : picture_match::RasterizePdf(path, png.size());
        picture_match::ExpectSameLayout(png, withoutStamp(raster));
    }
    // A name that asks for no known format is refused before any sweep is run.
    std::string bad = dir.filePath(QStringLiteral("last.gif")).toStdString();
    char arg0[] = "traxis", arg1[] = "--headless", arg2[] = "--picture";
    char *argv[] = {arg0, arg1, arg2, bad.data(), nullptr};
    EXPECT_EQ(RunHeadless(4, argv), 2);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bad)));
    SetHeadlessPictureWriter(nullptr);
    ResetProgramValues();
}
