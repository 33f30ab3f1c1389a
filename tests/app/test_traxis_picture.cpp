// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Picture in the running program, and the headless mode's --picture: the files
// exist, parse and show the traces of the sweep.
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

// The SVG drawn back at 100 pixels per inch of its page (it is laid out at 300).
QImage RenderSvg(const QString &path)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    QImage image((svg.viewBoxF().size() / 3).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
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

    // PNG: the window's pixels, traces of both channels inside the graticule.
    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.png"))));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].saveMode);
    EXPECT_EQ(prompts[0].filters, PictureFilters());
    EXPECT_TRUE(prompts[0].initialName.endsWith(QStringLiteral(".png")));
    const QImage png(FilePath(QStringLiteral("scope.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), view->grab().toImage().convertToFormat(QImage::Format_RGB32));
    const TracePixels inPng = CountTracePixels(png, QRect(61, 61, 498, 238));
    EXPECT_GT(inPng.blue, 400);
    EXPECT_GT(inPng.red, 400);

    // SVG: the printed drawing, traces and all.
    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.svg"))));
    const QImage svg = RenderSvg(FilePath(QStringLiteral("scope.svg")));
    ASSERT_FALSE(svg.isNull());
    const TracePixels inSvg = CountTracePixels(svg, svg.rect());
    EXPECT_GT(inSvg.blue, 400);
    EXPECT_GT(inSvg.red, 400);

    ASSERT_TRUE(Export(FilePath(QStringLiteral("scope.pdf"))));
    ExpectOneVectorPage(FilePath(QStringLiteral("scope.pdf")));
    EXPECT_TRUE(boxes->records.empty());
    // The print path's hold on acquisition is released again.
    EXPECT_EQ(sweepCycle().holdMask & HOLD_PRINTING, 0);
}

TEST_F(PictureAppTest, ExportPictureWritesTheSpectrumWindowAndReportsErrors)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    QCoreApplication::processEvents();
    ASSERT_TRUE(RunUntilSweepComplete());
    CView *spectrum = ActiveView();
    ASSERT_NE(spectrum, nullptr);

    // The window's pixels up to its scroll bars (the spectrum window is taller than the MDI
    // area gives it).
    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.png"))));
    // Offered under a name of its own, not the scope window's.
    ASSERT_EQ(frame->MDIGetActive()->windowTitle(), QStringLiteral("Live1:2"));
    EXPECT_EQ(prompts.back().initialName, QStringLiteral("Live1-2.png"));
    const QImage png = QImage(FilePath(QStringLiteral("spectrum.png"))).convertToFormat(QImage::Format_RGB32);
    const QImage whole = spectrum->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QSize expected = whole.size();
    for (const QScrollBar *bar : spectrum->findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly)) {
        if (bar->isVisible() && bar->orientation() == Qt::Vertical)
            expected.setWidth(std::min(expected.width(), bar->geometry().left()));
        else if (bar->isVisible())
            expected.setHeight(std::min(expected.height(), bar->geometry().top()));
    }
    EXPECT_EQ(png.size(), expected);
    EXPECT_EQ(png, whole.copy(QRect(QPoint(0, 0), png.size())));
    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.svg"))));
    const QImage svg = RenderSvg(FilePath(QStringLiteral("spectrum.svg")));
    ASSERT_FALSE(svg.isNull());
    EXPECT_GT(CountTracePixels(svg, svg.rect()).blue, 100);
    ASSERT_TRUE(Export(FilePath(QStringLiteral("spectrum.pdf"))));
    ExpectOneVectorPage(FilePath(QStringLiteral("spectrum.pdf")));

    // A name without a picture suffix: a message box, and no file.
    EXPECT_FALSE(Export(FilePath(QStringLiteral("spectrum.bmp"))));
    ASSERT_EQ(boxes->records.size(), 1u);
    EXPECT_TRUE(boxes->records[0].text.contains(QStringLiteral("spectrum.bmp")));
}

// The headless mode draws the scope view of its last sweep offscreen.
TEST(HeadlessPicture, ShowsTheTracesOfTheLastSweepInEachFormat)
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
        const PictureFormat format = *PictureFormatOf(path);
        if (format == PictureFormat::Pdf) {
            ExpectOneVectorPage(path);
            continue;
        }
        const QImage image = format == PictureFormat::Png ? QImage(path) : RenderSvg(path);
        ASSERT_FALSE(image.isNull());
        const QRect area = format == PictureFormat::Png ? QRect(61, 61, 498, 238) : image.rect();
        const TracePixels n = CountTracePixels(image, area);
        EXPECT_GT(n.blue, 400);
        EXPECT_GT(n.red, 400);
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
