// SPDX-License-Identifier: GPL-3.0-or-later
// Vector pictures drawn back as pixels (SVG through the toolkit's renderer, PDF through
// poppler's pdftoppm), and the check that such a raster shows what a PNG of the same drawing
// shows: each ink of each colour within a few pixels of the same ink in the other, both ways,
// and lines as dark as the PNG's, not pale hairlines.
#ifndef TRAXIS_TESTS_SUPPORT_PICTURE_MATCH_H
#define TRAXIS_TESTS_SUPPORT_PICTURE_MATCH_H

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace picture_match {

// The SVG drawn at `size` pixels; null when it does not parse.
inline QImage RasterizeSvg(const QString &path, QSize size)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

inline bool HavePdfRasterizer() { return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty(); }

// The PDF's first page drawn at `size` pixels; null when pdftoppm fails.
inline QImage RasterizePdf(const QString &path, QSize size)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString stem = dir.filePath(QStringLiteral("page"));
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-scale-to-x"),
                    QString::number(size.width()), QStringLiteral("-scale-to-y"), QString::number(size.height()),
                    path, stem});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitStatus() != QProcess::NormalExit || pdftoppm.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

enum Ink { kNone = -1, kDark = 0, kBlue = 1, kRed = 2 };

// Dark (text, frame, grid), a blue trace or a red trace; antialiased edges still count.
inline int InkOf(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (b > r + 80 && b > g + 80)
        return kBlue;
    if (r > b + 80 && r > g + 80)
        return kRed;
    if (std::max({r, g, b}) < 170)
        return kDark;
    return kNone;
}

struct InkMask {
    int width = 0;
    int height = 0;
    std::array<std::vector<unsigned char>, 3> set;
    std::array<int, 3> count{};

    explicit InkMask(const QImage &image) : width(image.width()), height(image.height())
    {
        for (auto &s : set)
            s.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (const int ink = InkOf(image.pixel(x, y)); ink != kNone) {
                    set[static_cast<size_t>(ink)][static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
                    ++count[static_cast<size_t>(ink)];
                }
    }
    bool Near(int ink, int x, int y, int tolerance) const
    {
        for (int v = std::max(0, y - tolerance); v <= std::min(height - 1, y + tolerance); ++v)
            for (int u = std::max(0, x - tolerance); u <= std::min(width - 1, x + tolerance); ++u)
                if (set[static_cast<size_t>(ink)][static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)])
                    return true;
        return false;
    }
    // The share of this mask's pixels of `ink` that `other` has within `tolerance` pixels.
    double ShareNear(const InkMask &other, int ink, int tolerance) const
    {
        int total = 0, near = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (set[static_cast<size_t>(ink)][static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]) {
                    ++total;
                    near += other.Near(ink, x, y, tolerance) ? 1 : 0;
                }
        return total ? double(near) / total : 1.0;
    }
};

// `raster` (a vector picture drawn at the PNG's size) shows the layout of `png`: the same size,
// every ink within `tolerance` pixels of the same ink in the other both ways (all but a small
// share: antialiasing rounds a few edge pixels either way), and about as much of each ink, which
// pale hairlines or a picture laid out otherwise would not give.
inline void ExpectSameLayout(const QImage &png, const QImage &raster, int tolerance = 2)
{
    ASSERT_FALSE(raster.isNull());
    ASSERT_EQ(raster.size(), png.size());
    const InkMask a(png.convertToFormat(QImage::Format_RGB32)), b(raster.convertToFormat(QImage::Format_RGB32));
    const char *names[] = {"dark", "blue", "red"};
    for (int ink = kDark; ink <= kRed; ++ink) {
        SCOPED_TRACE(names[ink]);
        const size_t i = static_cast<size_t>(ink);
        if (a.count[i] == 0) {
            EXPECT_LT(b.count[i], 20);
            continue;
        }
        EXPECT_GE(a.ShareNear(b, ink, tolerance), 0.98) << a.count[i] << " pixels in the PNG";
        EXPECT_GE(b.ShareNear(a, ink, tolerance), 0.98) << b.count[i] << " pixels in the raster";
        EXPECT_GT(b.count[i], a.count[i] * 7 / 10);
        EXPECT_LT(b.count[i], a.count[i] * 2);
    }
}

} // namespace picture_match

#endif
