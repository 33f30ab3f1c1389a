// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/picture.h"

#include "platform/view.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <memory>

namespace {

// The views lay out their drawings in pixels of 1/96 inch; the vector pictures keep that unit,
// so that they come out as large as the window's drawing and their fonts at its size.
constexpr int kDpi = 96;

bool Fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The view's whole drawing, brought up to date first.
QSize WholeDrawing(CView &view)
{
    view.UpdateWindow();
    const CSize size = view.PictureSize();
    return {std::max(1, size.cx), std::max(1, size.cy)};
}

// The retained surface holds every pixel of the drawing, also those scrolled out of view; it is
// shown at the screen's device pixel ratio, each pixel as a block.
QImage SurfacePixels(CView &view)
{
    const QSize size = WholeDrawing(view);
    QImage pixels = view.Surface().copy(QRect(QPoint(0, 0), size));
    const qreal ratio = view.devicePixelRatioF();
    if (ratio != 1.0)
        pixels = pixels.scaled(qRound(size.width() * ratio), qRound(size.height() * ratio), Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    return pixels;
}

// The SVG or PDF device that writes a picture of `size` pixels into `file`.
std::unique_ptr<QPaintDevice> VectorDevice(PictureFormat format, QSaveFile &file, const QSize &size)
{
    const QString title = QFileInfo(file.fileName()).completeBaseName();
    if (format == PictureFormat::Svg) {
        auto svg = std::make_unique<QSvgGenerator>();
        svg->setOutputDevice(&file);
        svg->setResolution(kDpi);
        svg->setSize(size);
        svg->setViewBox(QRect(QPoint(0, 0), size));
        svg->setTitle(title);
        svg->setDescription(QStringLiteral("TRAXIS picture"));
        return svg;
    }
    auto pdf = std::make_unique<QPdfWriter>(&file);
    pdf->setResolution(kDpi);
    pdf->setCreator(QStringLiteral("TRAXIS"));
    pdf->setTitle(title);
    const QPageSize page(QSizeF(double(size.width()) / kDpi, double(size.height()) / kDpi), QPageSize::Inch,
                         QString(), QPageSize::ExactMatch);
    pdf->setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return pdf;
}

// The view draws its whole picture as it draws on its surface, through a context that turns
// each line and text into vectors at the place the surface has it.
bool WriteVector(CView &view, PictureFormat format, QSaveFile &file, QString *error)
{
    const QSize size = WholeDrawing(view);
    const std::unique_ptr<QPaintDevice> device = VectorDevice(format, file, size);
    QPainter painter;
    if (!painter.begin(device.get()))
        return Fail(error, QStringLiteral("Cannot write %1").arg(file.fileName()));
    const COLORREF bk = view.GetBackgroundColour();
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)));
    {
        CDC dc(&painter, false);
        dc.SetSurfaceLikeOutput(true);
        view.OnPrepareDC(dc, nullptr);
        // Where a context on the surface lands: the whole drawing, whatever is scrolled into view.
        const CPoint scroll = view.GetDeviceScrollPosition();
        dc.SetDeviceOffset(scroll.x, scroll.y);
        view.OnDraw(dc);
    }
    if (!painter.end())
        return Fail(error, QStringLiteral("Cannot write %1").arg(file.fileName()));
    return true;
}

} // namespace

std::optional<PictureFormat> PictureFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("svg"))
        return PictureFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return PictureFormat::Pdf;
    return std::nullopt;
}

QStringList PictureFilters()
{
    return {QStringLiteral("PNG picture (*.png)"), QStringLiteral("SVG drawing (*.svg)"),
            QStringLiteral("PDF document (*.pdf)")};
}

bool ExportViewPicture(CView &view, const QString &path, QString *error)
{
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format)
        return Fail(error, QStringLiteral("%1: a picture is written as .png, .svg or .pdf").arg(path));

    // Written beside the target and renamed when complete: no half-written picture is left.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (*format == PictureFormat::Png) {
        const QImage pixels = SurfacePixels(view);
        if (pixels.isNull() || !pixels.save(&file, "PNG")) {
            file.cancelWriting();
            return Fail(error, QStringLiteral("Cannot write %1").arg(path));
        }
    } else if (!WriteVector(view, *format, file, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return true;
}
