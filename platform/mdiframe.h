// SPDX-License-Identifier: GPL-3.0-or-later
// The MDI main frame: the window that holds the child windows in an MDI area, switches its
// menu between "no document" and "documents open", turns the accelerator table into
// shortcuts and routes every command: active view, this frame, then the application.
#ifndef TRAXIS_PLATFORM_MDIFRAME_H
#define TRAXIS_PLATFORM_MDIFRAME_H

#include <QMainWindow>
#include <QString>

#include <vector>

#include "platform/docview.h"
#include "platform/mdimenu.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class CMDIChildWnd;
class CRecentFileList;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    QMdiArea *MdiArea() const { return mdiArea_; }
    CMDIChildWnd *MDIGetActive() const;
    void MDIActivate(CMDIChildWnd *frame);
    void AddChildFrame(CMDIChildWnd *frame);
    CView *GetActiveView() const;
    CDocument *GetActiveDocument() const;

    // Menus: `noDocMenu` while no document is open, `docMenu` while any is. Both must
    // outlive the frame.
    void SetMenus(const MenuData *noDocMenu, const MenuData *docMenu);
    // Each key of `table` runs the command of the shown menu's item that names the key after
    // its tab ("&Open CFG ...\tCtrl+O"), so that a key does what its menu label says; keys no
    // item names run the table's command.
    void SetAccelerators(const AccelTable &table);
    // The command a key runs now: the shown menu's item that names it, else `tableId`.
    int AcceleratorCommand(QKeyCombination keys, int tableId) const;
    // The list whose entries the File menu offers in place of ID_FILE_MRU_FILE1.
    void SetRecentFileList(CRecentFileList *list) { recentFiles_ = list; }
    // The next target on the command route after this frame (the application).
    void SetAppTarget(CCmdTarget *target) { appTarget_ = target; }

    // The main title; the caption shows "title - active document title".
    void SetAppTitle(const QString &title);
    QString AppTitle() const { return appTitle_; }

    // Runs command `id` (ui null) or asks for its state, along the route. True when some
    // target handles it.
    bool RouteCommand(int id, CCmdUI *ui = nullptr);
    // Runs `id` only when a target handles it and it is enabled; true when it ran.
    bool RunCommand(int id);

    // Standard commands: file new/open/close/recent files/exit and the Window menu.
    bool OnCmdMsg(int id, CCmdUI *ui) override;

    // Brings menus, window captions and the frame caption in line with the open windows.
    void OnDocumentsChanged();
    // Refreshes the enabled and checked state of every action in `menu`.
    void UpdateMenuState(QMenu *menu);

    // The active menu (for tests): the QAction of command `id`, or null.
    QAction *FindMenuAction(int id) const;

protected:
    // The prompt the status line shows for command `id` while its menu item is selected.
    virtual QString GetMessageString(int id) const
    {
        (void)id;
        return {};
    }
    // Commands of the Window menu.
    virtual void OnWindowNew();
    void ArrangeIcons();

private:
    void OnChildActivated(CMDIChildWnd *frame);
    bool IsLiveView(const CView *view) const;
    void ApplyMenu(const MenuData *menu);
    void FillRecentFiles(QMenu *menu);
    void FillWindowList(QMenu *menu);
    void UpdateFrameTitle();

    QMdiArea *mdiArea_;
    const MenuData *noDocMenu_ = nullptr;
    const MenuData *docMenu_ = nullptr;
    const MenuData *shownMenu_ = nullptr;
    CRecentFileList *recentFiles_ = nullptr;
    CCmdTarget *appTarget_ = nullptr;
    QString appTitle_;
    CView *lastActiveView_ = nullptr;
    std::vector<QAction *> windowActions_;
    std::vector<QAction *> recentActions_;
};

// Window-list entries of the Window menu carry ids from this one on (first window, ...).
inline constexpr int AFX_IDM_FIRST_MDICHILD = 0xFF00;

#endif
