// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mdichild.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>

#include <algorithm>

#include "platform/docview.h"
#include "platform/view.h"

CMDIChildWnd::CMDIChildWnd(CDocument &document, CDocTemplate &docTemplate, CView *view)
    : document_(&document), template_(&docTemplate), view_(view)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    view->frame_ = this;
    setWindowTitle(QString::fromStdString(document.GetTitle()));
}

CMDIChildWnd::~CMDIChildWnd()
{
    CDocument *doc = document_;
    CView *view = view_;
    view_ = nullptr;
    // The view goes first, while its document still exists, so that its own tear-down may
    // still look at the document (and detach from it).
    if (view) {
        view->OnDestroy();
        view->frame_ = nullptr;
        setWidget(nullptr);
        delete view;
        if (doc)
            doc->RemoveView(view); // pointer only: in case the view did not detach itself
    }
    docManager().OnFrameDestroyed(this, doc);
}

void CMDIChildWnd::FitToView()
{
    QMdiArea *area = mdiArea();
    if (!view_ || !area || isMaximized() || isMinimized())
        return;
    const QSize room = area->viewport()->size();
    // The frame's own parts (caption, borders) around the view as it stands.
    const QSize frameParts = size() - view_->size();
    const QSize whole = view_->sizeHint() + frameParts;
    QSize want = whole.boundedTo(room);
    // Cut in one direction, the view shows a scroll bar that takes room from the other.
    const int bar = view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (want.height() < whole.height())
        want.setWidth(std::min(room.width(), whole.width() + bar));
    if (want.width() < whole.width())
        want.setHeight(std::min(room.height(), whole.height() + bar));
    resize(want);
    move(std::clamp(x(), 0, std::max(0, room.width() - width())),
         std::clamp(y(), 0, std::max(0, room.height() - height())));
}

void CMDIChildWnd::UpdateTitle(int index, int count)
{
    if (!document_)
        return;
    QString title = QString::fromStdString(document_->GetTitle());
    if (count > 1)
        title += QStringLiteral(":%1").arg(index);
    if (windowTitle() != title)
        setWindowTitle(title);
}

bool CMDIChildWnd::CloseNow()
{
    QPointer<CMDIChildWnd> self(this);
    // close() runs the close handling (the view's included) and queues the deletion; the
    // deletion is made at once so that the document is gone when this returns.
    if (!close())
        return false;
    if (self)
        delete this;
    return true;
}

void CMDIChildWnd::DetachFromDocument()
{
    if (view_)
        view_->SetDocument(nullptr);
    document_ = nullptr;
}

CMDIChildWnd *CMDIChildWnd::FrameOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<CMDIChildWnd *>(const_cast<QWidget *>(w)))
            return frame;
    return nullptr;
}

void CMDIChildWnd::closeEvent(QCloseEvent *event)
{
    if (view_)
        view_->OnClose();
    QMdiSubWindow::closeEvent(event);
}

void CMDIChildWnd::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the child window itself land on its frame or caption; those on
    // the view go to the view.
    if (event->button() == Qt::LeftButton && view_)
        view_->OnNcLButtonDown();
    QMdiSubWindow::mousePressEvent(event);
}
