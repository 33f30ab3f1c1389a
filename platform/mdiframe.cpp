// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mdiframe.h"

#include <QAction>
#include <QDebug>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

#include "platform/mdichild.h"
#include "platform/msgbox.h"
#include "platform/recentfiles.h"
#include "platform/view.h"

// Holds the child windows and is the hub through which menu items and shortcuts run commands. Both
// end in RunCommand, which sends the id along the route twice: with a CCmdUI to ask for its state,
// then with null to carry it out. The document manager reports changes through onChanged, and
// OnDocumentsChanged then picks the menu and renumbers the captions. Opening a menu first rebuilds
// its recent-file and window entries and then asks the same route for the state of each item.
CMDIFrameWnd::CMDIFrameWnd() : mdiArea_(new QMdiArea(this))
{
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(mdiArea_);
    // Qt also sends a null window when none is active any more; the cast passes it on as null.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        OnChildActivated(qobject_cast<CMDIChildWnd *>(w));
    });
    docManager().SetMainFrame(this);
    // The callback holds this frame's pointer, so the destructor has to take it back.
    docManager().onChanged = [this] { OnDocumentsChanged(); };
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // If another frame has registered since, the callback and main frame are that one's and must
    // stay.
    if (docManager().GetMainFrame() == this) {
        docManager().onChanged = nullptr;
        docManager().SetMainFrame(nullptr);
    }
}

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd *frame)
{
    CView *activated = frame ? frame->GetActiveView() : nullptr;
    CView *deactivated = lastActiveView_;
    // Stored before the views are told, so that an activation caused by those calls is compared
    // with the new view.
    lastActiveView_ = activated;
    if (deactivated != activated) {
        // The earlier view may have been deleted with its window, so it is looked up among the
        // open windows before it is called.
        if (deactivated && IsLiveView(deactivated))
            deactivated->OnActivateView(false, activated, deactivated);
        if (activated)
            activated->OnActivateView(true, activated, deactivated);
    }
    UpdateFrameTitle();
}

bool CMDIFrameWnd::IsLiveView(const CView *view) const
{
    // Compares addresses only; `view` may point to a deleted object and must not be dereferenced
    // here.
    for (QMdiSubWindow *w : mdiArea_->subWindowList())
        if (auto *f = qobject_cast<CMDIChildWnd *>(w))
            if (f->GetActiveView() == view)
                return true;
    return false;
}

CMDIChildWnd *CMDIFrameWnd::MDIGetActive() const
{
    return qobject_cast<CMDIChildWnd *>(mdiArea_->activeSubWindow());
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd *frame)
{
    // Callers may pass the result of a failed qobject_cast.
    if (!frame)
        return;
    mdiArea_->setActiveSubWindow(frame);
    // The view takes the keyboard focus, as it does when the user activates the window. While
    // the main window is not active yet (start-up) the focus only arrives later; the view is
    // told at once, so that its document is current from here on.
    if (CView *view = frame->GetActiveView()) {
        view->setFocus(Qt::ActiveWindowFocusReason);
        if (!view->hasFocus())
            view->OnSetFocus();
    }
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd *frame)
{
    mdiArea_->addSubWindow(frame);
}

CView *CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd *f = MDIGetActive();
    return f ? f->GetActiveView() : nullptr;
}

CDocument *CMDIFrameWnd::GetActiveDocument() const
{
    CMDIChildWnd *f = MDIGetActive();
    return f ? f->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::SetMenus(const MenuData *noDocMenu, const MenuData *docMenu)
{
    noDocMenu_ = noDocMenu;
    docMenu_ = docMenu;
    // Without this, ApplyMenu would take a menu it already shows for unchanged and keep the old
    // bar.
    shownMenu_ = nullptr;
    OnDocumentsChanged();
}

void CMDIFrameWnd::SetAccelerators(const AccelTable &table)
{
    for (const AccelData &a : table.entries) {
        auto *sc = new QShortcut(QKeySequence(a.keys), this);
        sc->setContext(Qt::WindowShortcut);
        // Copies for the lambda, which outlives the loop's reference to the table entry. The
        // command itself is looked up at each key press, so it follows the menu shown at that
        // time.
        const int id = a.id;
        const QKeyCombination keys = a.keys;
        connect(sc, &QShortcut::activated, this, [this, keys, id] { RunCommand(AcceleratorCommand(keys, id)); });
    }
}

int CMDIFrameWnd::AcceleratorCommand(QKeyCombination keys, int tableId) const
{
    const QKeySequence wanted(keys);
    // Looks at items directly in the top menus, not in submenus; the first item naming the key
    // wins.
    for (const QAction *top : menuBar()->actions()) {
        const QMenu *menu = top->menu();
        if (!menu)
            continue;
        for (const QAction *a : menu->actions()) {
            const qsizetype tab = a->text().indexOf(QLatin1Char('\t'));
            if (tab < 0 || CommandIdOf(a) <= 0)
                continue;
            // From "&Open CFG ...\tCtrl+O" this parses "Ctrl+O". Comparing key sequences instead
            // of text makes differences in spelling, such as letter case, irrelevant.
            const QKeySequence named(a->text().mid(tab + 1), QKeySequence::PortableText);
            if (named == wanted)
                return CommandIdOf(a);
        }
    }
    return tableId;
}

void CMDIFrameWnd::SetAppTitle(const QString &title)
{
    appTitle_ = title;
    UpdateFrameTitle();
}

bool CMDIFrameWnd::RouteCommand(int id, CCmdUI *ui)
{
    // The first target to return true ends the route, so a view can take over even a standard
    // command. Without an active view the route starts at this frame.
    if (CView *view = GetActiveView())
        if (view->OnCmdMsg(id, ui))
            return true;
    if (OnCmdMsg(id, ui))
        return true;
    return appTarget_ && appTarget_->OnCmdMsg(id, ui);
}

bool CMDIFrameWnd::RunCommand(int id)
{
    CCmdUI ui;
    ui.id = id;
    // The first pass only asks. A command that nobody handles, or that is disabled, stops here, so
    // a shortcut cannot run what the menu shows greyed.
    if (!RouteCommand(id, &ui) || !ui.enabled)
        return false;
    RouteCommand(id, nullptr);
    return true;
}

bool CMDIFrameWnd::OnCmdMsg(int id, CCmdUI *ui)
{
    CDocManager &dm = docManager();
    // The list is tested before its size is used. With a maximum of 4, this takes the first
    // recent-file id and the three after it.
    if (id >= ID_FILE_MRU_FILE1 && recentFiles_ && id < ID_FILE_MRU_FILE1 + recentFiles_->GetMaxSize()) {
        const int index = id - ID_FILE_MRU_FILE1;
        if (ui) {
            ui->enabled = index < recentFiles_->GetSize();
            return true;
        }
        // An id in the range but past the current entries counts as handled and does nothing.
        if (index >= recentFiles_->GetSize())
            return true;
        // A copy, so the path does not depend on the list while the file is being opened.
        const QString path = (*recentFiles_)[index];
        QString error;
        // A failure without an error text leaves the entry in the list.
        if (!dm.OpenDocumentFile(path, &error) && !error.isEmpty())
            recentFiles_->Remove(index); // it cannot be opened any more
        return true;
    }
    if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + 0x100) {
        // Must be the same order as in FillWindowList, since the index in the id is all that links
        // a menu entry to its window.
        const QList<QMdiSubWindow *> list = mdiArea_->subWindowList(QMdiArea::CreationOrder);
        const int index = id - AFX_IDM_FIRST_MDICHILD;
        if (ui) {
            ui->enabled = index < list.size();
            ui->checked = index < list.size() && list[index] == mdiArea_->activeSubWindow();
            return true;
        }
        if (index < list.size()) {
            // Activating alone would leave the window minimised.
            if (list[index]->isMinimized())
                list[index]->showNormal();
            MDIActivate(qobject_cast<CMDIChildWnd *>(list[index]));
        }
        return true;
    }
    const bool haveChild = MDIGetActive() != nullptr;
    // In every case a non-null `ui` only asks for the state and must have no effect. Returning
    // true marks the id as handled, even when it is disabled.
    switch (id) {
    case ID_FILE_NEW:
        if (!ui)
            dm.OnFileNew();
        return true;
    case ID_FILE_OPEN:
        if (!ui)
            dm.OnFileOpen();
        return true;
    case ID_FILE_CLOSE:
        if (ui)
            ui->enabled = GetActiveDocument() != nullptr;
        else
            dm.CloseDocument(GetActiveDocument());
        return true;
    case ID_APP_EXIT:
        if (!ui)
            close();
        return true;
    case ID_WINDOW_NEW:
        if (ui)
            ui->enabled = haveChild;
        else
            OnWindowNew();
        return true;
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_ARRANGE:
        if (ui) {
            ui->enabled = haveChild;
        } else if (id == ID_WINDOW_CASCADE) {
            mdiArea_->cascadeSubWindows();
        } else if (id == ID_WINDOW_TILE_HORZ) {
            mdiArea_->tileSubWindows();
        } else {
            ArrangeIcons();
        }
        return true;
    case ID_VIEW_STATUS_BAR:
        if (ui) {
            ui->checked = statusBar()->isVisible();
        } else {
            statusBar()->setVisible(!statusBar()->isVisible());
        }
        return true;
    default:
        // Lets RouteCommand go on to the application.
        return false;
    }
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd *active = MDIGetActive();
    CDocument *doc = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate *t = doc ? docManager().TemplateOf(doc) : nullptr;
    // A missing document, a missing template and a failed creation all end in the same message;
    // the order of the tests keeps null pointers from being used.
    if (!doc || !t || !t->CreateNewFrame(*doc)) {
        qDebug().noquote() << "Warning: No active document for WindowNew command";
        ShowMessageBox(QStringLiteral("Command failed."), MB_OK | MB_ICONEXCLAMATION, this);
    }
}

void CMDIFrameWnd::ArrangeIcons()
{
    // Minimised windows are lined up along the bottom edge of the MDI area, left to right.
    int x = 0;
    const int bottom = mdiArea_->viewport()->height();
    for (QMdiSubWindow *w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized())
            continue;
        const QSize s = w->size();
        if (x > 0 && x + s.width() > mdiArea_->viewport()->width())
            x = 0;
        // Each window is placed by its own height, so that all lower edges meet the bottom of the
        // viewport.
        w->move(x, bottom - s.height());
        x += s.width();
    }
}

void CMDIFrameWnd::ApplyMenu(const MenuData *menu)
{
    // OnDocumentsChanged comes here on every change; the bar is rebuilt only when the menu really
    // switches.
    if (menu == shownMenu_)
        return;
    shownMenu_ = menu;
    // These actions belong to the old menus; the lists must not carry their pointers over to the
    // new ones.
    windowActions_.clear();
    recentActions_.clear();
    if (!menu) {
        menuBar()->clear();
        return;
    }
    BuildMenuBar(*menu, menuBar());
    for (QAction *top : menuBar()->actions()) {
        QMenu *m = top->menu();
        if (!m)
            continue;
        // aboutToShow comes before the menu appears, so states are worked out on opening and need
        // no upkeep in between.
        connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenuState(m); });
        // Connects the items present now, including the first recent file; entries added later
        // make their own connections.
        for (QAction *a : m->actions()) {
            if (CommandIdOf(a) > 0)
                a->setStatusTip(GetMessageString(CommandIdOf(a)));
            if (CommandIdOf(a) > 0)
                connect(a, &QAction::triggered, this, [this, a] {
                    const int id = CommandIdOf(a);
                    RunCommand(id);
                });
        }
    }
}

void CMDIFrameWnd::UpdateMenuState(QMenu *menu)
{
    // Both lists are filled before the loop, so that their new entries get their state in the same
    // pass.
    FillRecentFiles(menu);
    FillWindowList(menu);
    for (QAction *a : menu->actions()) {
        const int id = CommandIdOf(a);
        if (id <= 0)
            continue;
        CCmdUI ui;
        ui.id = id;
        const bool handled = RouteCommand(id, &ui);
        // An item that no target handles is greyed.
        a->setEnabled(handled && ui.enabled);
        // An item is checkable only while it is checked; taking that away also takes away the
        // mark, so no setChecked(false) is needed.
        a->setCheckable(handled && ui.checked);
        if (handled && ui.checked)
            a->setChecked(true);
    }
}

void CMDIFrameWnd::FillRecentFiles(QMenu *menu)
{
    QAction *placeholder = nullptr;
    for (QAction *a : menu->actions())
        if (CommandIdOf(a) == ID_FILE_MRU_FILE1) {
            placeholder = a;
            break;
        }
    // The first recent-file action stays in place of the template's "Recent File" item;
    // the others follow it and are rebuilt whenever the menu opens.
    for (QAction *a : recentActions_) {
        // This runs for whichever top menu opens. In a menu that does not hold these entries
        // removeAction does nothing, and the deletion takes them out of their own menu; they are
        // made again when that one opens.
        menu->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    if (!placeholder || !recentFiles_)
        return;
    // Saved once, before the first file name replaces it; on later openings the text may already
    // be a file name.
    if (!placeholder->property("traxisTemplateText").isValid())
        placeholder->setProperty("traxisTemplateText", placeholder->text());
    // The original text returns, and UpdateMenuState then greys the item, because index 0 is not
    // below a size of 0.
    if (recentFiles_->GetSize() == 0) {
        placeholder->setText(placeholder->property("traxisTemplateText").toString());
        return;
    }
    placeholder->setText(recentFiles_->MenuText(0));
    // Stays null when the placeholder is the last item; insertAction then appends. Inserting each
    // entry before the same action keeps them in list order.
    QAction *before = nullptr;
    const QList<QAction *> all = menu->actions();
    const qsizetype at = all.indexOf(placeholder);
    if (at + 1 < all.size())
        before = all[at + 1];
    for (int i = 1; i < recentFiles_->GetSize(); ++i) {
        auto *a = new QAction(recentFiles_->MenuText(i), menu);
        // The id lets UpdateMenuState find the entry's state, and OnCmdMsg turns it back into
        // index i.
        a->setProperty(kCommandIdProperty, ID_FILE_MRU_FILE1 + i);
        a->setStatusTip(GetMessageString(ID_FILE_MRU_FILE1 + i));
        connect(a, &QAction::triggered, this, [this, i] { RunCommand(ID_FILE_MRU_FILE1 + i); });
        menu->insertAction(before, a);
        recentActions_.push_back(a);
    }
}

void CMDIFrameWnd::FillWindowList(QMenu *menu)
{
    bool isWindowMenu = false;
    // The Window menu is known by its "new window" command, not by its title or place. Other menus
    // leave the list untouched.
    for (QAction *a : menu->actions())
        if (CommandIdOf(a) == ID_WINDOW_NEW)
            isWindowMenu = true;
    if (!isWindowMenu)
        return;
    for (QAction *a : windowActions_) {
        menu->removeAction(a);
        a->deleteLater();
    }
    windowActions_.clear();
    const QList<QMdiSubWindow *> list = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    if (list.isEmpty())
        return;
    windowActions_.push_back(menu->addSeparator());
    // Nine at most, so that each entry has a one-digit mnemonic. The third window has i = 2, the
    // text "&3 ..." and id 0xFF02, which OnCmdMsg maps back to index 2.
    for (int i = 0; i < list.size() && i < 9; ++i) {
        auto *a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(list[i]->windowTitle()));
        const int id = AFX_IDM_FIRST_MDICHILD + i;
        a->setProperty(kCommandIdProperty, id);
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
        windowActions_.push_back(a);
    }
}

void CMDIFrameWnd::OnDocumentsChanged()
{
    const CDocManager &dm = docManager();
    // Without a separate document menu, the other one stays in use while documents are open.
    ApplyMenu(dm.Documents().empty() ? noDocMenu_ : (docMenu_ ? docMenu_ : noDocMenu_));
    for (const auto &d : dm.Documents()) {
        const std::vector<CMDIChildWnd *> frames = dm.FramesOf(d.get());
        // Windows are numbered from 1 within their document: two on "a" become "a:1" and "a:2",
        // while a single one keeps the plain title.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i]->UpdateTitle(static_cast<int>(i + 1), static_cast<int>(frames.size()));
    }
    UpdateFrameTitle();
}

void CMDIFrameWnd::UpdateFrameTitle()
{
    CDocument *doc = GetActiveDocument();
    // With no active document the caption is the application title alone.
    const QString title = doc ? appTitle_ + QStringLiteral(" - ") + QString::fromStdString(doc->GetTitle())
                              : appTitle_;
    CMDIChildWnd *active = MDIGetActive();
    // A maximised child window adds its own caption to the frame's.
    if (active && active->isMaximized())
        return;
    if (windowTitle() != title)
        setWindowTitle(title);
}

// Searches only items directly in the top menus of the present bar. Do not keep a result for a
// recent-file or window entry: those are deleted and remade as menus open.
QAction *CMDIFrameWnd::FindMenuAction(int id) const
{
    for (QAction *top : menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction *a : top->menu()->actions())
            if (CommandIdOf(a) == id)
                return a;
    }
    return nullptr;
}
