// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/mdichild.h"
#include "platform/msgbox.h"
#include "platform/picture.h"
#include "platform/modal.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

// ---- CView ---------------------------------------------------------------------------------

CView::CView(QWidget *parent) : QWidget(parent)
{
    // Focus comes by click as well as by Tab; without it keyPressEvent would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    // The toolkit then paints no background of its own, so paintEvent has to cover each exposed
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Invalidate, called in here, posts the first repaint rather than running it: OnDraw is still
    // pure virtual while this constructor runs.
    SetSurfaceSize({100, 100});
}

// Detaching takes the view out of its document through RemoveView, so the document is not left
// with a pointer to a destroyed view.
CView::~CView() { SetDocument(nullptr); }

// The old document lets go of the view while the view still points to it, and the new one gets it
// once the pointer is set. Giving the same document again changes nothing, so the view is not
// removed and added a second time.
void CView::SetDocument(CDocument *document)
{
    CDocument *old = GetDocument();
    if (old == document)
        return;
    if (old)
        old->RemoveView(this);
    SetDocumentPointer(document);
    if (document)
        document->AddView(this);
}

void CView::OnUpdate(DocView *, int16_t) { Invalidate(true); }

void CView::OnPrepareDC(CDC &, CPrintInfo *) {}

bool CView::OnPreparePrinting(CPrintInfo &info) { return DoPreparePrinting(info); }

bool CView::DoPreparePrinting(CPrintInfo &info)
{
    if (!info.printer)
        info.printer = SharedPrinter(); // the printer Print Setup chose
    if (info.direct || info.preview)
        return true;
    QPrintDialog dialog(info.printer.get(), this);
    // The page limits are read here, so an override of OnPreparePrinting that sets minPage and
    // maxPage must do so before it calls this.
    dialog.setMinMax(info.minPage, info.maxPage);
    return ExecModal(dialog) == QDialog::Accepted;
}

void CView::OnBeginPrinting(CDC &, CPrintInfo &) {}

void CView::OnPrint(CDC &dc, CPrintInfo &) { OnDraw(dc); }

void CView::OnEndPrinting(CDC &, CPrintInfo &) {}

// One painter spans the whole job, but each page gets a fresh context, so that a mapping set for
// one page does not carry over to the next. When the painter cannot begin, no hook is called here;
// the callers run endPrinting all the same.
void CView::renderPages(QPaintDevice &device, QPrinter *printer, CPrintInfo &info)
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    {
        CDC dc(&painter, true);
        OnBeginPrinting(dc, info);
    }
    for (int page = info.minPage; page <= info.maxPage; ++page) {
        // Beginning the painter opens the first page, so pages 1 to 3 need two calls, before 2 and
        // 3. `printer` is null for a device that has no pages to turn.
        if (page > info.minPage && printer)
            printer->newPage();
        info.currentPage = page;
        CDC dc(&painter, true);
        OnPrepareDC(dc, &info);
        // Worked out after OnPrepareDC, because the corners of the page have to go through the
        // mapping that hook has set.
        const CPoint a = dc.DPtoLP({0, 0});
        const CPoint b = dc.DPtoLP({dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)});
        info.rectDraw = {a.x, a.y, b.x, b.y};
        OnPrint(dc, info);
    }
    painter.end();
}

// The painter of the pages has ended by now, so OnEndPrinting gets a printing context on a
// one-pixel scratch image: it can release what OnBeginPrinting made, but nothing it draws appears
// on paper.
void CView::endPrinting(CPrintInfo &info)
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    CDC dc(&painter, true);
    OnEndPrinting(dc, info);
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    if (!OnPreparePrinting(info))
        return;
    renderPages(*info.printer, info.printer.get(), info);
    endPrinting(info);
}

void CView::OnFilePrintPreview()
{
    CPrintInfo info;
    info.preview = true;
    if (!OnPreparePrinting(info))
        return;
    QPrintPreviewDialog dialog(info.printer.get(), this);
    // The dialog may ask for the pages more than once, for instance after a change of paper, and
    // each time the whole of renderPages runs, OnBeginPrinting included. OnEndPrinting follows
    // once, after the dialog. `info` is captured by reference and outlives the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &info](QPrinter *printer) { renderPages(*printer, printer, info); });
    ExecModal(dialog);
    endPrinting(info);
}

bool CView::PrintToPdf(const QString &path, QString *error)
{
    CPrintInfo info;
    info.direct = true;
    // A printer of its own, so that the PDF format and file name do not stay set on the shared
    // one.
    info.printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    info.printer->setOutputFormat(QPrinter::PdfFormat);
    info.printer->setOutputFileName(path);
    // A refusal here returns false and leaves `error` as it was.
    if (!OnPreparePrinting(info))
        return false;
    // renderPages does not report failure, so a trial painter finds out first whether the file can
    // be written. It has to end before renderPages begins its own, as a device takes one painter
    // at a time.
    QPainter probe;
    const bool ok = probe.begin(info.printer.get());
    if (ok) {
        probe.end();
        renderPages(*info.printer, info.printer.get(), info);
    } else if (error) {
        *error = QStringLiteral("Cannot write %1").arg(path);
    }
    endPrinting(info);
    return ok;
}

void CView::PrintOnDevice(QPaintDevice &device)
{
    CPrintInfo info;
    info.direct = true;
    // This printer is there for OnPreparePrinting to find; the pages themselves go to `device`.
    info.printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!OnPreparePrinting(info))
        return;
    renderPages(device, nullptr, info);
    endPrinting(info);
}

CRect CView::DrawnExtent(const CDC &dc)
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    // The measuring context takes over the mapping of `dc`, and OnDraw then runs on it as usual,
    // the extent gathering in `drawn` in device units.
    CDC measure(&painter, dc.IsPrinting());
    measure.CopyDeviceSetup(dc);
    CRect drawn;
    measure.SetMeasuring(&drawn);
    OnDraw(measure);
    if (drawn.left >= drawn.right || drawn.top >= drawn.bottom)
        return {};
    const CPoint a = dc.DPtoLP({drawn.left, drawn.top});
    const CPoint b = dc.DPtoLP({drawn.right, drawn.bottom});
    // Where the mapping has y pointing up, the device's top becomes the larger logical value.
    // Sorting the corners gives left <= right and top <= bottom in any mapping.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void CView::OnFileExportPicture()
{
    FilePrompt prompt;
    prompt.title = QStringLiteral("Export Picture");
    prompt.filters = PictureFilters();
    prompt.defaultSuffix = QStringLiteral("png");
    prompt.saveMode = true;
    // Named after the window's caption, so that each window of a document gets a name of its
    // own ("Live1:2" as Live1-2.png).
    QString name;
    if (const CMDIChildWnd *frame = GetParentFrame())
        name = frame->windowTitle();
    // The document's title serves when there is no frame or its caption is empty.
    if (const CDocument *doc = GetDocument(); name.isEmpty() && doc)
        name = QString::fromStdString(doc->GetTitle());
    // A slash left in the name would be taken for a directory separator.
    if (!name.isEmpty())
        prompt.initialName = name.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-')) +
                             QStringLiteral(".png");
    const QString path = DoPromptFileName(prompt, this);
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportViewPicture(*this, path, &error))
        ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION, this);
}

bool CView::OnCmdMsg(int id, CCmdUI *ui)
{
    if (id != ID_FILE_PRINT && id != ID_FILE_PRINT_PREVIEW && id != ID_FILE_EXPORT_PICTURE)
        return false;
    // With `ui` given this is a question about the command's state, so nothing may run.
    if (ui)
        ui->enabled = true;
    else if (id == ID_FILE_PRINT)
        OnFilePrint();
    else if (id == ID_FILE_PRINT_PREVIEW)
        OnFilePrintPreview();
    else
        OnFileExportPicture();
    return true;
}

void CView::OnActivateView(bool activate, CView *, CView *)
{
    if (activate && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void CView::OnLButtonDown(CPoint) {}
void CView::OnRButtonDown(CPoint) {}
void CView::OnKeyDown(int, int) {}
void CView::OnChar(unsigned, int) {}

// Calls made before the event loop turns share one repaint, and a wish to erase sticks:
// Invalidate(true) followed by Invalidate(false) still gives a single repaint with erasing.
void CView::Invalidate(bool erase)
{
    eraseOnRepaint_ = eraseOnRepaint_ || erase;
    repaintPending_ = true;
    if (repaintPosted_)
        return;
    repaintPosted_ = true;
    // Queued with the view as context object, so Qt drops the call if the view is destroyed first.
    // By the time it runs, UpdateWindow or paintEvent may have done the repaint already;
    // repaintPending_ tells.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so that an Invalidate made from OnDraw can post the next
            // turn.
            repaintPosted_ = false;
            if (repaintPending_)
                repaintNow(eraseOnRepaint_);
        },
        Qt::QueuedConnection);
}

void CView::UpdateWindow()
{
    if (repaintPending_)
        repaintNow(eraseOnRepaint_);
}

void CView::repaintNow(bool erase)
{
    // Both flags are reset before OnDraw runs; reset afterwards, they would swallow an
    // invalidation made while drawing.
    repaintPending_ = false;
    eraseOnRepaint_ = false;
    if (erase) {
        clearSurface();
        // The context below reports just the parts drawn into, but an erase changes the whole
        // surface.
        update();
    }
    CClientDC dc(this);
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
}

namespace {

// The surface's pixels. A trace drawn on a wide surface (a spectrum of thousands of bins is
// thousands of pixels wide) steps down its columns, each pixel a row further, and with the
// usual 4 KiB pages nearly every such step reaches a page the processor has no translation
// for at hand: the drawing then spends most of its time walking page tables. A surface of a
// megabyte or more therefore lives in memory aligned for, and advised to use, huge pages.
QImage NewSurfaceImage(int width, int height)
{
    constexpr size_t kHuge = size_t{2} << 20;
    const qsizetype bytesPerLine = static_cast<qsizetype>(width) * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height);
    // 512 by 512 pixels of 4 bytes are exactly 1 MiB and already qualify.
    if (bytes >= (size_t{1} << 20)) {
        // The size has to be a multiple of the alignment: 3000 by 400 pixels take 4,800,000 bytes,
        // rounded up to three blocks of 2 MiB.
        const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        if (void *memory = std::aligned_alloc(kHuge, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE); // only advice: without it, plain pages
            // An image on foreign memory does not free it, so the cleanup function does, when the
            // last copy sharing the pixels goes.
            return QImage(static_cast<uchar *>(memory), width, height, bytesPerLine, QImage::Format_RGB32,
                          [](void *p) { std::free(p); }, memory);
        }
    }
    return QImage(width, height, QImage::Format_RGB32);
}

} // namespace

void CView::SetSurfaceSize(CSize size)
{
    // At least one pixel each way, as an image of zero size is a null image that cannot be painted
    // on.
    surface_ = NewSurfaceImage(std::max(1, size.cx), std::max(1, size.cy));
    // The views lay out their drawings in pixels of 1/96 inch; so are their fonts sized,
    // whatever text size the desktop asks of the other windows, lest texts outgrow the
    // places laid out for them.
    const int dotsPerMeter = qRound(96 / 0.0254);
    surface_.setDotsPerMeterX(dotsPerMeter);
    surface_.setDotsPerMeterY(dotsPerMeter);
    clearSurface();
    Invalidate(true);
}

// The surface in the background colour, with nothing remembered of what was drawn on it.
void CView::clearSurface()
{
    // An erase counts as a change too, so a view comparing generations learns that its pixels are
    // gone.
    ++surfaceGeneration_;
    surfaceTexts_.Forget();
    surfacePlaces_.Clear();
    surface_.fill(QColor(GetRValue(background_), GetGValue(background_), GetBValue(background_)));
}

void CView::SetScrollPosition(CPoint position)
{
    // The surface stays as it is and is merely shown at another offset, so scrolling does not run
    // OnDraw.
    scrollPos_ = position;
    update();
}

void CView::paintEvent(QPaintEvent *event)
{
    // A repaint still waiting is done first, so that outdated pixels are not shown.
    if (repaintPending_)
        repaintNow(eraseOnRepaint_);
    // Only the exposed parts: the surface where it lies under them, the background beside it.
    QPainter painter(this);
    // The surface in widget coordinates: scrolled by 30 pixels, it begins at x = -30.
    const QRect shown(-scrollPos_.x, -scrollPos_.y, surface_.width(), surface_.height());
    const QRegion &exposed = event->region();
    // The surface has the screen's pixel format, so each piece is a plain copy of rows. The
    // toolkit hands a large copy to its worker threads, and waking them costs more than the copy
    // of a few hundred kilobytes: the pieces are kept small enough to be copied right here.
    constexpr int kPiecePixels = 16384;
    for (const QRect &r : exposed.intersected(shown)) {
        // A strip 1000 pixels wide is copied 16 rows at a time, the last piece taking what is
        // left; one wider than 16384 pixels goes row by row.
        const int rows = std::max(1, kPiecePixels / std::max(1, r.width()));
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            const QRect piece(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
            // Adding the scroll position turns the widget's coordinates back into the surface's.
            painter.drawImage(piece.topLeft(), surface_, piece.translated(scrollPos_.x, scrollPos_.y));
        }
    }
    const QRegion beside = exposed.subtracted(shown);
    if (!beside.isEmpty()) {
        const QColor bg(GetRValue(background_), GetGValue(background_), GetBValue(background_));
        for (const QRect &r : beside)
            painter.fillRect(r, bg);
    }
}

void CView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown({p.x(), p.y()});
    else if (event->button() == Qt::RightButton)
        OnRButtonDown({p.x(), p.y()});
    else
        QWidget::mousePressEvent(event);
}

namespace {

// Gives 0 for a key that has no code here, which keyPressEvent takes as "no OnKeyDown".
int virtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    default:
        // Qt numbers digits and capital letters by their ASCII codes, as virtual keys are
        // numbered: Key_A is 0x41 in both.
        if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
            return qtKey;
        return 0;
    }
}

} // namespace

// One press can reach both handlers: the A key gives OnKeyDown(0x41), then OnChar(97) for "a".
// Return gives OnKeyDown alone, its text being a control character below 32. A key with neither
// code nor text, such as F5, goes to the base class and so on to the parent.
void CView::keyPressEvent(QKeyEvent *event)
{
    const int vk = virtualKeyOf(event->key());
    if (vk)
        OnKeyDown(vk, 1);
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() < 256 && text.at(0).unicode() >= 32)
        OnChar(text.at(0).unicode(), 1);
    if (!vk && text.isEmpty())
        QWidget::keyPressEvent(event);
}

void CView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    OnSetFocus();
}

void CView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

// ---- CClientDC -----------------------------------------------------------------------------

CClientDC::CClientDC(CView *view) : CDC(&view->surface_, &view->surfaceTexts_), view_(view)
{
    // Client x 10 in a view scrolled by 30 lands on surface x 40.
    SetDeviceOffset(view->scrollPos_.x, view->scrollPos_.y);
    SetTextPlaces(&view->surfacePlaces_);
}

// Shows anew only what was drawn through this context, where it is not hidden under the
// scroll bars: repainting them would cost more than the drawing.
CClientDC::~CClientDC()
{
    // One step per context, however many parts it drew, which is what GenerationWhenDone counts
    // on.
    if (!GetDirtyRects().empty())
        ++view_->surfaceGeneration_;
    const QRect shown = view_->ShownRect();
    for (const CRect &r : GetDirtyRects()) {
        const QRect damaged =
            QRect(r.left - view_->scrollPos_.x, r.top - view_->scrollPos_.y, r.Width(), r.Height()).intersected(shown);
        if (!damaged.isEmpty())
            view_->update(damaged);
    }
}

// ---- CScrollView ---------------------------------------------------------------------------

CScrollView::CScrollView(QWidget *parent) : CView(parent)
{
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    vbar_ = new QScrollBar(Qt::Vertical, this);
    // A click on a bar must not take the keyboard focus from the view.
    hbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->setFocusPolicy(Qt::NoFocus);
    // Either bar's move reads both values, so one handler serves both.
    auto moved = [this](int) { SetScrollPosition({hbar_->value(), vbar_->value()}); };
    QObject::connect(hbar_, &QScrollBar::valueChanged, this, moved);
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, moved);
    layoutBars();
}

CScrollView::~CScrollView() = default;

void CScrollView::SetScrollSizes(int mapMode, CSize total, CSize page, CSize line)
{
    mapMode_ = mapMode;
    total_ = {std::max(1, total.cx), std::max(1, total.cy)};
    // If either dimension is missing, both take the default: a total of 2000 by 500 gives pages of
    // 200 by 50 and lines of 20 by 5.
    page_ = page.cx > 0 && page.cy > 0 ? page : CSize{std::max(1, total_.cx / 10), std::max(1, total_.cy / 10)};
    line_ = line.cx > 0 && line.cy > 0 ? line : CSize{std::max(1, page_.cx / 10), std::max(1, page_.cy / 10)};
    // surfaceSize reads total_, so the new total has to be in place by now.
    SetSurfaceSize(surfaceSize());
    updateGeometry();
    layoutBars();
}

CSize CScrollView::surfaceSize() const
{
    if (!testAttribute(Qt::WA_Resized)) // never given a size: the toolkit's default means nothing
        return total_;
    return {std::max(total_.cx, width()), std::max(total_.cy, height())};
}

void CScrollView::ScrollToPosition(CPoint position)
{
    // The bars clamp the value to their range, and a change comes back through valueChanged to
    // SetScrollPosition.
    hbar_->setValue(position.x);
    vbar_->setValue(position.y);
}

void CScrollView::OnPrepareDC(CDC &dc, CPrintInfo *info)
{
    // A printing context keeps its own mapping: the scroll position of the window has no bearing
    // on paper.
    if (info)
        return;
    dc.SetMapMode(mapMode_);
    const CPoint scroll = GetDeviceScrollPosition();
    // This cancels the device offset of CClientDC: scrolled by 30, logical x 40 becomes client x
    // 10 and surface x 40 again. A drawing therefore lands on the same surface pixels wherever the
    // view is scrolled.
    dc.SetViewportOrg(-scroll.x, -scroll.y);
}

QSize CScrollView::sizeHint() const { return QSize(total_.cx, total_.cy); }

QRect CScrollView::ShownRect() const
{
    return QRect(0, 0, vbar_->isVisible() ? vbar_->x() : width(), hbar_->isVisible() ? hbar_->y() : height());
}

void CScrollView::resizeEvent(QResizeEvent *event)
{
    CView::resizeEvent(event);
    layoutBars();
    // A window grown beyond the surface: a larger one, drawn anew, as a resized window is.
    const CSize want = surfaceSize();
    // Here the surface just grows: with a total of 800 by 600, a window of 1000 by 500 gets 1000
    // by 600, and making the window smaller again keeps that.
    if (want.cx > Surface().width() || want.cy > Surface().height())
        SetSurfaceSize(want);
}

void CScrollView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 per notch of a usual wheel; a notch moves three lines. Without a vertical bar
    // the same wheel scrolls sideways.
    const QPoint steps = event->angleDelta() / 120;
    if (vbar_->isVisible() && steps.y())
        vbar_->setValue(vbar_->value() - steps.y() * line_.cy * 3);
    else if (hbar_->isVisible() && (steps.x() || steps.y()))
        hbar_->setValue(hbar_->value() - (steps.x() ? steps.x() : steps.y()) * line_.cx * 3);
    event->accept();
}

// A bar takes room that can make the other one necessary, hence the second test. With a total of
// 100 by 100, bars 15 wide and a window of 105 by 90, only the vertical bar is needed at first; it
// leaves a width of 90, so the horizontal one is needed too. The visible part is then 90 by 75,
// and the ranges end at 10 and 25.
void CScrollView::layoutBars()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int w = width(), h = height();
    bool needH = w < total_.cx, needV = h < total_.cy;
    if (needH)
        h -= extent;
    if (needV)
        w -= extent;
    needH = w < total_.cx;
    needV = h < total_.cy;
    hbar_->setVisible(needH);
    vbar_->setVisible(needV);
    w = width() - (needV ? extent : 0);
    h = height() - (needH ? extent : 0);
    hbar_->setGeometry(0, height() - extent, w, extent);
    vbar_->setGeometry(width() - extent, 0, extent, h);
    hbar_->setRange(0, needH ? total_.cx - w : 0);
    vbar_->setRange(0, needV ? total_.cy - h : 0);
    hbar_->setPageStep(std::max(1, std::min(page_.cx, w)));
    vbar_->setPageStep(std::max(1, std::min(page_.cy, h)));
    hbar_->setSingleStep(line_.cx);
    vbar_->setSingleStep(line_.cy);
    // The new ranges may have clamped the values, so the position is taken from the bars again.
    SetScrollPosition({hbar_->value(), vbar_->value()});
}
