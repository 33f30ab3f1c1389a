// SPDX-License-Identifier: GPL-3.0-or-later
// View windows of the doc/view framework. A CView is a widget that shows a CDocument and gets
// its update hints. Each view keeps what was drawn into it on a retained surface: OnUpdate
// and the input handlers draw into it directly through a CClientDC, the paint event only shows
// it, and an invalidation clears it and runs OnDraw at the next turn of the event loop.
// CScrollView sizes that surface to its scroll area (or to the window, where that is larger)
// and scrolls over it.
//
// Printing runs the same OnDraw on a printer drawing context: OnPreparePrinting (print dialog),
// OnBeginPrinting, then per page OnPrepareDC and OnPrint, then OnEndPrinting.
#ifndef TRAXIS_PLATFORM_VIEW_H
#define TRAXIS_PLATFORM_VIEW_H

#include "acquisition/document.h"
#include "platform/dc.h"
#include "platform/docview.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPaintDevice;
class QPrinter;
class QScrollBar;

// Virtual-key codes passed to OnKeyDown.
enum : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
};

struct CPrintInfo {
    // Set by the caller to print without a dialog (PrintToPdf, tests); otherwise
    // DoPreparePrinting creates it and asks the user.
    std::shared_ptr<QPrinter> printer;
    bool preview = false;
    bool direct = false;
    int minPage = 1;
    int maxPage = 1;
    int currentPage = 1;
    // The page's drawing rectangle in logical units, set before each OnPrint.
    CRect rectDraw;
};

// GetDocument, GetParentFrame and OnInitialUpdate (a redraw hint by default) come from
// CViewBase.
class CView : public QWidget, public CViewBase {
public:
    explicit CView(QWidget *parent = nullptr);
    ~CView() override;

    // Attaches the view to `document` (detaching it from the one before); nullptr detaches.
    void SetDocument(CDocument *document);

    // Framework hooks, in the order the framework calls them.
    // The default invalidates the whole view.
    void OnUpdate(DocView *sender, int16_t hint) override;
    virtual void OnDraw(CDC &dc) = 0;
    // Sets up a context before drawing; printing contexts get `info`, screen ones nullptr.
    virtual void OnPrepareDC(CDC &dc, CPrintInfo *info);

    // Printing. The default OnPreparePrinting calls DoPreparePrinting.
    virtual bool OnPreparePrinting(CPrintInfo &info);
    // Creates the printer when none is set; shows the print dialog unless `direct` or
    // `preview`. False when the user cancels.
    bool DoPreparePrinting(CPrintInfo &info);
    virtual void OnBeginPrinting(CDC &dc, CPrintInfo &info);
    virtual void OnPrint(CDC &dc, CPrintInfo &info); // default: OnDraw
    virtual void OnEndPrinting(CDC &dc, CPrintInfo &info);

    // Standard print commands: Print (dialog), Print Preview, and printing to a PDF file
    // without a dialog. PrintToPdf returns false with `error` when the file cannot be written.
    void OnFilePrint();
    void OnFilePrintPreview();
    bool PrintToPdf(const QString &path, QString *error = nullptr);
    // Runs the whole print sequence on any paint device (an image in tests), no dialog.
    void PrintOnDevice(QPaintDevice &device);
    // For OnPrint: the logical rectangle that what OnDraw shows covers through a context set up
    // as `dc` is, found by drawing nothing but measuring; empty when it shows nothing.
    CRect DrawnExtent(const CDC &dc);
    // File > Export Picture: asks for a file name and writes the view's picture there
    // (platform/picture.h); errors are shown in a message box.
    void OnFileExportPicture();

    // Commands routed to the active view. With `ui` null run command `id`, otherwise only
    // fill in its state; true when this view handles it. Print, Print Preview and Export
    // Picture are handled here; derived views add their own.
    bool OnCmdMsg(int id, CCmdUI *ui) override;

    // The frame calls these when its child window is activated, asked to close and destroyed.
    virtual void OnActivateView(bool activate, CView *activated, CView *deactivated);
    virtual void OnClose() {}
    virtual void OnDestroy() {}
    // A click on the frame or caption of the child window holding this view.
    virtual void OnNcLButtonDown() {}

    // Input handlers, in client coordinates (pixels inside the view).
    virtual void OnLButtonDown(CPoint point);
    virtual void OnRButtonDown(CPoint point);
    virtual void OnKeyDown(int virtualKey, int repeatCount);
    virtual void OnChar(unsigned character, int repeatCount);
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    // The readout channel changed: a view that shows cursor readouts redraws them.
    virtual void OnRefreshReadouts() {}

    // Invalidation: with `erase` the surface is cleared to the background colour first; the
    // repaint (OnPrepareDC + OnDraw) runs at the next turn of the event loop.
    void Invalidate(bool erase = true);
    // Runs a pending repaint now.
    void UpdateWindow();
    bool IsRepaintPending() const { return repaintPending_; }

    // The size of the view's whole drawing in device pixels, whatever part of it the window
    // shows: what a picture of the view holds (platform/picture.h).
    virtual CSize PictureSize() const { return {surface_.width(), surface_.height()}; }
    // The retained surface, one pixel per device unit of the scroll area.
    const QImage &Surface() const { return surface_; }
    COLORREF GetBackgroundColour() const { return background_; }
    CPoint GetDeviceScrollPosition() const { return scrollPos_; }
    // Counts the changes of the retained surface (a context that drew, an erase, a new size):
    // a view that finds it as it left it knows its pixels are still the ones it drew.
    uint64_t SurfaceGeneration() const { return surfaceGeneration_; }

protected:
    friend class CClientDC;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // The part of the widget the surface shows through: all of it, less what scroll bars cover.
    virtual QRect ShownRect() const { return rect(); }
    // Resizes the retained surface (cleared) to `size` device pixels.
    void SetSurfaceSize(CSize size);
    // Called by scroll views when the scroll position changes.
    void SetScrollPosition(CPoint position);

private:
    void repaintNow(bool erase);
    void clearSurface();
    void renderPages(QPaintDevice &device, QPrinter *printer, CPrintInfo &info);
    void endPrinting(CPrintInfo &info);

    QImage surface_;
    SurfaceTextMemory surfaceTexts_;
    SurfaceTextPlaces surfacePlaces_;
    COLORREF background_ = RGB(255, 255, 255);
    CPoint scrollPos_;
    bool repaintPending_ = false;
    bool eraseOnRepaint_ = false;
    bool repaintPosted_ = false;
    uint64_t surfaceGeneration_ = 0;
};

// A drawing context on a view's retained surface in the view's client coordinates (the scroll
// position is taken into account). When the context goes away the part of the view it drew
// into is shown anew.
class CClientDC : public CDC {
public:
    explicit CClientDC(CView *view);
    ~CClientDC();
    // The view's surface generation once this context is gone, if it draws nothing more.
    uint64_t GenerationWhenDone() const { return view_->SurfaceGeneration() + (GetDirtyRects().empty() ? 0 : 1); }

private:
    CView *view_;
};

class CScrollView : public CView {
public:
    explicit CScrollView(QWidget *parent = nullptr);
    ~CScrollView() override;

    // Scroll area of `total` logical units (MM_TEXT: pixels). Page and line sizes default to
    // a tenth of the total and a tenth of the page.
    void SetScrollSizes(int mapMode, CSize total, CSize page = {}, CSize line = {});
    CSize GetTotalSize() const { return total_; }
    // The scroll area, also where the window is larger.
    CSize PictureSize() const override { return total_; }
    void ScrollToPosition(CPoint position);

    // Screen contexts: the scroll view's mapping and the viewport origin at the negated
    // scroll position.
    void OnPrepareDC(CDC &dc, CPrintInfo *info) override;

    QSize sizeHint() const override;

protected:
    QRect ShownRect() const override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutBars();
    // The scroll area and, in a window larger than that, the whole window.
    CSize surfaceSize() const;

    int mapMode_ = MM_TEXT;
    CSize total_{100, 100};
    CSize page_{10, 10};
    CSize line_{1, 1};
    QScrollBar *hbar_ = nullptr;
    QScrollBar *vbar_ = nullptr;
};

#endif
