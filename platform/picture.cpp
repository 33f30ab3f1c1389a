// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/picture.h"

#include "platform/view.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPixmap>
#include <QSaveFile>
#include <QScrollBar>
#include <QSvgGenerator>

#include <algorithm>
#include <memory>

namespace {

// Vector pictures are laid out on an A4 page at this resolution, as a print job would be.
constexpr int kDpi = 300;
constexpr double kPageWidthInch = 210.0 / 25.4;
constexpr double kPageHeightInch = 297.0 / 25.4;
// White space kept around what was drawn.
constexpr int kMarginPx = kDpi / 10;

// Records what the print path draws on a page of the given size and resolution, so that it
// can be cut to what was drawn and played onto the SVG or PDF device.
class PageRecorder : public QPicture {
public:
    PageRecorder(QSize pagePx, int dpi) : page_(pagePx), dpi_(dpi) {}

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return page_.width();
        case PdmHeight: return page_.height();
        case PdmWidthMM: return qRound(page_.width() * 25.4 / dpi_);
        case PdmHeightMM: return qRound(page_.height() * 25.4 / dpi_);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        default: return QPicture::metric(m);
        }
    }

private:
    QSize page_;
    int dpi_;
};

// Runs the view's print sequence onto a recorded page; the area drawn on, with a margin, comes
// back in `area`.
void RecordPrintedPage(CView &view, PageRecorder &page, QRect &area)
{
    view.PrintOnDevice(page);
    // All that was drawn, also what a sheet of paper would have cut off.
    QRect drawn = page.boundingRect();
    if (drawn.isEmpty())
        drawn = QRect(0, 0, page.width(), page.height());
    area = drawn.adjusted(-kMarginPx, -kMarginPx, kMarginPx, kMarginPx);
}

bool Fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The SVG or PDF device that writes a picture of `area`'s size into `file`.
std::unique_ptr<QPaintDevice> VectorDevice(PictureFormat format, QSaveFile &file, const QRect &area)
{
    const QString title = QFileInfo(file.fileName()).completeBaseName();
    if (format == PictureFormat::Svg) {
        auto svg = std::make_unique<QSvgGenerator>();
        svg->setOutputDevice(&file);
        svg->setResolution(kDpi);
        svg->setSize(area.size());
        svg->setViewBox(QRect(QPoint(0, 0), area.size()));
        svg->setTitle(title);
        svg->setDescription(QStringLiteral("TRAXIS picture"));
        return svg;
    }
    auto pdf = std::make_unique<QPdfWriter>(&file);
    pdf->setResolution(kDpi);
    pdf->setCreator(QStringLiteral("TRAXIS"));
    pdf->setTitle(title);
    const QPageSize size(QSizeF(double(area.width()) / kDpi, double(area.height()) / kDpi), QPageSize::Inch,
                         QString(), QPageSize::ExactMatch);
    pdf->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return pdf;
}

bool WriteVector(CView &view, PictureFormat format, QSaveFile &file, QString *error)
{
    PageRecorder page(QSize(qRound(kPageWidthInch * kDpi), qRound(kPageHeightInch * kDpi)), kDpi);
    QRect area;
    RecordPrintedPage(view, page, area);

    const std::unique_ptr<QPaintDevice> device = VectorDevice(format, file, area);
    QPainter painter;
    if (!painter.begin(device.get()))
        return Fail(error, QStringLiteral("Cannot write %1").arg(file.fileName()));
    painter.fillRect(QRect(QPoint(0, 0), area.size()), Qt::white);
    // A picture plays back scaled from the toolkit's default resolution to the device's; it
    // was recorded at the device's own, so that scaling is taken out again.
    const qreal unscale = qreal(QPicture().logicalDpiX()) / kDpi;
    painter.translate(-area.topLeft());
    painter.scale(unscale, unscale);
    painter.drawPicture(QPoint(0, 0), page);
    painter.end();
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
        // What the window shows, at the screen's device pixel ratio: its drawing, without
        // the scroll bars of a window smaller than its picture.
        view.UpdateWindow();
        QRect shown = view.rect();
        for (const QScrollBar *bar : view.findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly)) {
            if (!bar->isVisible())
                continue;
            if (bar->orientation() == Qt::Vertical)
                shown.setRight(std::min(shown.right(), bar->geometry().left() - 1));
            else
                shown.setBottom(std::min(shown.bottom(), bar->geometry().top() - 1));
        }
        const QPixmap pixels = view.grab(shown);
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
