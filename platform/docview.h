// SPDX-License-Identifier: GPL-3.0-or-later
// The windowing half of the document/view pattern: command routing, the view base every
// template view derives from, document templates and the document manager that runs
// File New, File Open and File Close. Documents are the toolkit-free CDocument of
// acquisition/document.h; views are the CView widgets of platform/view.h (QWidgets that
// derive from CViewBase), each in its own MDI child window.
#ifndef TRAXIS_PLATFORM_DOCVIEW_H
#define TRAXIS_PLATFORM_DOCVIEW_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "acquisition/document.h"

class QFileDialog;
class QPrinter;
class QWidget;
class CView;
class CMDIChildWnd;
class CMDIFrameWnd;
class CDocTemplate;

// Standard command ids of the platform (menu and accelerator ids).
enum StandardCommand : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57608,
    // Not one of the classic ids: a picture of the active view, handled by views like Print.
    ID_FILE_EXPORT_PICTURE = 32780,
    ID_FILE_MRU_FILE1 = 57616, // the recent-file entries follow on: 57617, 57618, ...
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    AFX_IDW_STATUS_BAR = 59393,
};

// State of one menu command while its menu is shown. A target that handles the command
// sets `enabled` (default true) and `checked`.
struct CCmdUI {
    int id = 0;
    bool enabled = true;
    bool checked = false;
};

// Anything on the command route: the active view, its document's frame, the main frame and
// the application. The route offers each command to one target after the other.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // With `ui` null, run command `id`; otherwise only fill in its state. Returns true when
    // this target handles the command (it then goes no further along the route).
    virtual bool OnCmdMsg(int id, CCmdUI *ui)
    {
        (void)id;
        (void)ui;
        return false;
    }
};

// The view side that the framework drives: platform/view.h's CView is a QWidget that also
// derives from this.
class CViewBase : public DocView, public CCmdTarget {
public:
    CDocument *GetDocument() const { return document_; }
    // Called once the view sits in its shown child frame; by default a redraw hint.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, HINT_REDRAW); }
    // The child frame that holds this view (null before it is placed and while it is torn
    // down).
    CMDIChildWnd *GetParentFrame() const { return frame_; }

protected:
    // Only records the document; attaching (AddView/RemoveView) is the caller's business.
    void SetDocumentPointer(CDocument *document) { document_ = document; }

private:
    friend class CMDIChildWnd;
    CDocument *document_ = nullptr;
    CMDIChildWnd *frame_ = nullptr;
};

// A document template: which document class, which view in a new child frame, and the
// template's strings "windowTitle\ndocName\nfileNewName\nfilterName\nfilterExt\n...".
class CDocTemplate {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    // Makes a view for `document`; the framework attaches it to the document, puts it into
    // a new child frame (which then owns it) and runs its initial update.
    using ViewFactory = std::function<CView *(CDocument &document)>;

    CDocTemplate(int resourceId, const QString &docString, DocumentFactory makeDocument,
                 ViewFactory makeView);

    int GetResourceId() const { return resourceId_; }
    QString GetDocString(DocStringIndex index) const;
    void SetViewFactory(ViewFactory makeView) { makeView_ = std::move(makeView); }
    bool HasViewFactory() const { return static_cast<bool>(makeView_); }

    // The file-dialog filter of this template (its filter name, with the pattern of its
    // extension added unless the name shows one), or empty when it names no filter.
    QString FileDialogFilter() const;

    // A new child frame with a view of this template on an existing document, shown and
    // initially updated (New Window, extra windows of another kind). Null when the template
    // has no view factory or no main frame exists.
    CMDIChildWnd *CreateNewFrame(CDocument &document);

private:
    int resourceId_;
    QStringList strings_;
    DocumentFactory makeDocument_;
    ViewFactory makeView_;
    int untitledCount_ = 0;
    friend class CDocManager;
};

// Owns the templates and every open document; runs the standard file commands.
class CDocManager {
public:
    CDocManager() = default;
    CDocManager(const CDocManager &) = delete;
    CDocManager &operator=(const CDocManager &) = delete;
    ~CDocManager();

    // Registered templates are offered by File New (those with a file-new name) and File
    // Open; unregistered ones only live here.
    CDocTemplate *AddTemplate(std::unique_ptr<CDocTemplate> docTemplate, bool registered);
    const std::vector<CDocTemplate *> &RegisteredTemplates() const { return registered_; }

    void SetMainFrame(CMDIFrameWnd *frame) { mainFrame_ = frame; }
    CMDIFrameWnd *GetMainFrame() const { return mainFrame_; }

    // File New: a new document of the registered template with a file-new name (if several
    // have one, the user picks one). Returns the document, or null.
    CDocument *OnFileNew();
    // A new untitled document of `docTemplate` with its first window.
    CDocument *OpenNewDocument(CDocTemplate &docTemplate);
    // File Open: the file prompt over the registered templates' filters, then
    // OpenDocumentFile.
    CDocument *OnFileOpen();
    // Opens `path` as a document of the first registered template. A document already open
    // on that path gets its window activated. When the document rejects the file, the
    // error is shown, nothing is opened, and null is returned; `error` (if given) gets it.
    CDocument *OpenDocumentFile(const QString &path, QString *error = nullptr);

    // File Close: closes every window of `document`, which destroys it.
    void CloseDocument(CDocument *document);
    // Closes every document (end of the program).
    void CloseAllDocuments();
    // Closes every document and forgets the templates and callbacks (the application is
    // gone; a new one starts from scratch).
    void Reset();

    const std::vector<std::unique_ptr<CDocument>> &Documents() const { return documents_; }
    bool IsOpen(const CDocument *document) const;
    CDocTemplate *TemplateOf(const CDocument *document) const;
    // Every child frame that shows `document`, in creation order.
    std::vector<CMDIChildWnd *> FramesOf(const CDocument *document) const;

    // Called by a child frame that goes away: once the document has no views left it is
    // destroyed.
    void OnFrameDestroyed(CMDIChildWnd *frame, CDocument *document);
    // Called by a new child frame.
    void OnFrameCreated(CMDIChildWnd *frame);

    // Called after a document was opened from a file (the recent-file list follows it).
    std::function<void(const QString &path)> onDocumentFileOpened;
    // Called after a document was created as new and its first window opened (File New).
    std::function<void(CDocument *document)> onNewDocumentOpened;
    // Called whenever the set of documents or windows changed (menus and titles follow).
    std::function<void()> onChanged;

private:
    void Changed();
    // Takes a filled document into the list and opens its first frame; on failure the
    // document is given up (it could not be reached or closed) and nullptr is returned.
    CDocument *Adopt(std::unique_ptr<CDocument> doc, CDocTemplate &docTemplate);

    std::vector<std::unique_ptr<CDocTemplate>> templates_;
    std::vector<CDocTemplate *> registered_;
    std::vector<std::unique_ptr<CDocument>> documents_;
    std::vector<std::pair<CDocument *, CDocTemplate *>> docTemplates_;
    std::vector<CMDIChildWnd *> frames_;
    CMDIFrameWnd *mainFrame_ = nullptr;
};

// The program's one document manager.
CDocManager &docManager();

// A file prompt: open mode (the chosen file may have to exist) or save mode.
struct FilePrompt {
    QString title;
    QStringList filters;   // Qt filter strings, first one selected; empty: all files
    QString initialName;   // proposed file name or path
    QString defaultSuffix; // added to a name typed without one (no dot)
    bool saveMode = false; // a save prompt (asks before replacing an existing file)
    bool mustExist = false; // open mode: only existing files are accepted
};

// Shows the prompt and returns the chosen path, or an empty string on Cancel. With a hook
// installed (tests), the hook answers instead.
QString DoPromptFileName(const FilePrompt &prompt, QWidget *parent);
using FilePromptHook = std::function<QString(const FilePrompt &)>;
// Installs `hook` (empty: show prompts again); returns the previous one.
FilePromptHook SetFilePromptHook(FilePromptHook hook);

// The filter that offers every file.
QString AllFilesFilter();

// The toolkit's own prompt (used where the desktop offers none): its size, type and date
// columns as wide as their texts, which it would otherwise cut short, and the names in the
// room left. Nothing happens to a desktop's prompt.
void FitFilePromptColumns(QFileDialog &dialog);

// The program's printer: Print Setup changes it, printing starts from its settings.
std::shared_ptr<QPrinter> SharedPrinter();
// Lets the printer go (the end of the program, while the toolkit still runs).
void ReleaseSharedPrinter();

#endif
