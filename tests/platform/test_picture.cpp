// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a view: the format by suffix, the whole drawing in each format with the vector
// ones matching the PNG's pixels, and the errors.
#include "platform/picture.h"
#include "platform/view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/picture_match.h"

namespace {

// A blue block of 100 x 50 pixels under a dotted frame, a red zigzag and two texts, in a
// scroll area of 300 x 200; printed, a unit is 0.01 inch.
class BlockView : public CScrollView {
public:
    BlockView() { SetScrollSizes(MM_TEXT, {300, 200}); }
    void OnDraw(CDC &dc) override
    {
        dc.FillSolidRect({100, 50, 200, 100}, RGB(0, 0, 255));
        dc.SelectPen({PS_DOT, 0, RGB(0, 0, 0)});
        dc.MoveTo(20, 20);
        for (const CPoint p : {CPoint{280, 20}, CPoint{280, 180}, CPoint{20, 180}, CPoint{20, 20}})
            dc.LineTo(p.x, p.y);
        dc.SelectPen({PS_SOLID, 0, RGB(255, 0, 0)});
        dc.MoveTo(30, 150);
        for (int x = 40; x <= 270; x += 10)
            dc.LineTo(x, x % 20 ? 120 : 170);
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
        dc.MoveTo(30, 110);
        dc.LineTo(270, 110);
        dc.SelectStockObject(ANSI_VAR_FONT);
        dc.TextOut(30, 30, "0.000 uSec   Sweep Rate ms/div");
        dc.SelectStockObject(ANSI_FIXED_FONT);
        dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
        dc.TextOut(270, 48, "Vrms   12.259 V  Freq 156.250 Hz");
        dc.SetTextAlign(TA_LEFT | TA_TOP);
    }
    void OnPrepareDC(CDC &dc, CPrintInfo *info) override
    {
        CScrollView::OnPrepareDC(dc, info);
        if (!info)
            return;
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(100, 100);
        dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    }
    bool OnPreparePrinting(CPrintInfo &info) override
    {
        ++prepared;
        return DoPreparePrinting(info);
    }
    void OnEndPrinting(CDC &, CPrintInfo &) override { ++ended; }
    int prepared = 0;
    int ended = 0;
};

bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view.resize(300, 200);
        view.show();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    BlockView view;
};

} // namespace

TEST(PictureFormat, IsChosenByTheSuffixInAnyCase)
{
    const struct {
        const char *path;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"a.png", PictureFormat::Png}, {"dir.x/A.PNG", PictureFormat::Png},
        {"a.svg", PictureFormat::Svg}, {"a.Pdf", PictureFormat::Pdf},
        {"a.jpg", std::nullopt},       {"png", std::nullopt},
        {"a.png.txt", std::nullopt},   {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureFormatOf(QString::fromLatin1(c.path)), c.format) << c.path;
}

TEST_F(PictureTest, PngIsTheWindowsPixels)
{
    const QString path = dir.filePath("view.png");
    ASSERT_TRUE(ExportViewPicture(view, path));
    const QImage picture(path);
    const QImage shown = view.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), shown.size());
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(IsBlue(picture.pixel(150, 75)));
    EXPECT_TRUE(IsWhite(picture.pixel(50, 75)));
}

// A window smaller than its drawing, scrolled: each format holds the whole drawing at its own
// size, and the vector pictures drawn back at the PNG's size show what the PNG shows. None of
// them goes through the print path.
TEST_F(PictureTest, EveryFormatIsTheWholeDrawingWhateverTheWindowShows)
{
    const QString whole = dir.filePath("whole.png");
    ASSERT_TRUE(ExportViewPicture(view, whole));
    view.resize(200, 120);
    QCoreApplication::processEvents();
    view.ScrollToPosition({60, 40});
    QCoreApplication::processEvents();
    ASSERT_EQ(view.GetDeviceScrollPosition(), (CPoint{60, 40}));

    const QString png = dir.filePath("view.png");
    ASSERT_TRUE(ExportViewPicture(view, png));
    const QImage pixels = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pixels.size(), QSize(300, 200));
    EXPECT_EQ(pixels, QImage(whole).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(IsBlue(pixels.pixel(101, 51)));
    EXPECT_TRUE(IsWhite(pixels.pixel(50, 75)));

    const QString svg = dir.filePath("view.svg");
    ASSERT_TRUE(ExportViewPicture(view, svg));
    EXPECT_EQ(QSvgRenderer(svg).viewBoxF(), QRectF(0, 0, 300, 200));
    picture_match::ExpectSameLayout(pixels, picture_match::RasterizeSvg(svg, pixels.size()));

    const QString pdf = dir.filePath("view.pdf");
    ASSERT_TRUE(ExportViewPicture(view, pdf));
    if (picture_match::HavePdfRasterizer())
        picture_match::ExpectSameLayout(pixels, picture_match::RasterizePdf(pdf, pixels.size()));
    else
        ADD_FAILURE() << "pdftoppm (poppler-utils) is needed to draw the PDF back";

    EXPECT_EQ(view.prepared, 0);
    EXPECT_EQ(view.GetDeviceScrollPosition(), (CPoint{60, 40}));
}

// Lines are drawn one drawing pixel wide, not as hairlines of the output device: drawn at twice
// the size, the solid line across the picture is two pixels thick and black.
TEST_F(PictureTest, VectorLinesScaleWithThePicture)
{
    const QString svg = dir.filePath("view.svg");
    ASSERT_TRUE(ExportViewPicture(view, svg));
    const QImage twice = picture_match::RasterizeSvg(svg, QSize(600, 400));
    ASSERT_FALSE(twice.isNull());
    for (int x : {100, 400, 520}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(IsWhite(twice.pixel(x, 219)));
        EXPECT_LT(qGray(twice.pixel(x, 220)), 60);
        EXPECT_LT(qGray(twice.pixel(x, 221)), 60);
        EXPECT_TRUE(IsWhite(twice.pixel(x, 222)));
    }
}

TEST_F(PictureTest, PdfIsOneVectorPageOfTheDrawingsSize)
{
    const QString path = dir.filePath("view.pdf");
    ASSERT_TRUE(ExportViewPicture(view, path));
    const QByteArray pdf = ReadAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    const QString text = QString::fromLatin1(pdf);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
    EXPECT_FALSE(pdf.contains("/Subtype /Image")); // drawn, not a bitmap
    EXPECT_TRUE(pdf.contains("stream"));
    // 300 x 200 pixels of 1/96 inch, in points.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(text);
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 225, 1);
    EXPECT_NEAR(box.captured(2).toDouble(), 150, 1);
}

TEST_F(PictureTest, ErrorsNameTheFileAndLeaveNothingBehind)
{
    const QString cases[] = {dir.filePath("view.jpg"), dir.filePath("no/such/dir/view.png"),
                             dir.filePath("no/such/dir/view.svg")};
    for (const QString &path : cases) {
        QString error;
        EXPECT_FALSE(ExportViewPicture(view, path, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}
