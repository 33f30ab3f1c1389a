// SPDX-License-Identifier: GPL-3.0-or-later
// An MDI child window: one view on one document inside the main frame's MDI area. It tells
// its view about closing, destruction and clicks on its frame or caption.
#ifndef TRAXIS_PLATFORM_MDICHILD_H
#define TRAXIS_PLATFORM_MDICHILD_H

#include <QMdiSubWindow>

class CDocument;
class CDocTemplate;
class CView;

class CMDIChildWnd : public QMdiSubWindow {
    Q_OBJECT
public:
    // Takes `view` as its widget; the frame owns it from here on.
    CMDIChildWnd(CDocument &document, CDocTemplate &docTemplate, CView *view);
    ~CMDIChildWnd() override;

    CDocument *GetActiveDocument() const { return document_; }
    CView *GetActiveView() const { return view_; }
    CDocTemplate *GetTemplate() const { return template_; }

    // Sizes the window to show its whole view (its scroll area) as far as the MDI area has
    // room, and moves it where all of it lies inside the area.
    void FitToView();

    // The caption: the document's title, with ":n" when the document has several windows.
    void UpdateTitle(int index, int count);

    // Close the window now: its view gets the close request, then the window and view are
    // destroyed at once (the document goes with its last window). False when the close was
    // refused; the window then stays.
    bool CloseNow();
    // Forget the document without telling it (its manager drops it separately).
    void DetachFromDocument();

    // The child frame holding `widget` (the view itself or a widget inside it), or null.
    static CMDIChildWnd *FrameOf(const QWidget *widget);

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    CDocument *document_;
    CDocTemplate *template_;
    CView *view_;
};

#endif
