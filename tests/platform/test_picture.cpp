// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a view: the format by suffix, PNG as the window's pixels, SVG and PDF drawn
// through the print path and cut to what was drawn, and the errors.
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

namespace {

// Draws one blue block of 100 x 50 logical units; printed, a unit is 0.01 inch.
class BlockView : public CScrollView {
public:
    BlockView() { SetScrollSizes(MM_TEXT, {300, 200}); }
    void OnDraw(CDC &dc) override { dc.FillSolidRect({100, 50, 200, 100}, RGB(0, 0, 255)); }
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

// A window smaller than its picture shows scroll bars; the PNG keeps the drawing it shows and
// leaves the bars out.
TEST_F(PictureTest, PngLeavesTheScrollBarsOut)
{
    view.resize(200, 120);
    QCoreApplication::processEvents();
    const QString path = dir.filePath("view.png");
    ASSERT_TRUE(ExportViewPicture(view, path));
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(picture.width(), 200);
    EXPECT_LT(picture.height(), 120);
    EXPECT_GT(picture.width(), 150);
    EXPECT_GT(picture.height(), 80);
    // The last column and row are the drawing: the white ground or the blue block.
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb c = picture.pixel(picture.width() - 1, y);
        ASSERT_TRUE(IsWhite(c) || IsBlue(c)) << "column at row " << y;
    }
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb c = picture.pixel(x, picture.height() - 1);
        ASSERT_TRUE(IsWhite(c) || IsBlue(c)) << "row at column " << x;
    }
    EXPECT_TRUE(IsBlue(picture.pixel(150, 75)));
}

// The printed block is 1 x 0.5 inch; the picture is that plus 0.1 inch of margin all round.
TEST_F(PictureTest, SvgIsThePrintedDrawingCutToWhatWasDrawn)
{
    const QString path = dir.filePath("view.svg");
    ASSERT_TRUE(ExportViewPicture(view, path));
    EXPECT_EQ(view.prepared, 1);
    EXPECT_EQ(view.ended, 1);
    QSvgRenderer svg(path);
    ASSERT_TRUE(svg.isValid());
    const QRectF box = svg.viewBoxF();
    EXPECT_NEAR(box.width() / box.height(), 1.2 / 0.7, 0.02);

    QImage image(120, 70, QImage::Format_RGB32); // 100 pixels per inch
    image.fill(Qt::white);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    for (const QPoint p : {QPoint(12, 12), QPoint(60, 35), QPoint(107, 57)})
        EXPECT_TRUE(IsBlue(image.pixel(p))) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(4, 4), QPoint(60, 4), QPoint(115, 65), QPoint(4, 35)})
        EXPECT_TRUE(IsWhite(image.pixel(p))) << p.x() << "," << p.y();
}

TEST_F(PictureTest, PdfIsOneVectorPageOfThePrintedDrawing)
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
    // The page is the drawing with its margin: 1.2 x 0.7 inch in points.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(text);
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 1.2 * 72, 1.5);
    EXPECT_NEAR(box.captured(2).toDouble(), 0.7 * 72, 1.5);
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
