// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/docview.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QPrinter>
#include <QFileInfo>
#include <QInputDialog>
#include <QWidget>

#include "platform/mdichild.h"
#include "platform/mdiframe.h"
#include "platform/msgbox.h"
#include "platform/view.h"
#include "platform/modal.h"

// Turns templates into open documents with windows, and keeps the lists that say which documents
// and frames exist. New and opened documents are made by a template's factory, filled, then handed
// to Adopt, which lists them before CreateNewFrame builds the first window. Frames report their
// creation and destruction back to the manager, and a document goes when its last view has gone.
// The manager owns documents and templates, but holds frames as plain pointers. File prompts pass
// through one replaceable hook, and one printer is shared by its callers.
CDocTemplate::CDocTemplate(int resourceId, const QString &docString, DocumentFactory makeDocument,
                           ViewFactory makeView)
    : resourceId_(resourceId), strings_(docString.split(QLatin1Char('\n'))),
      makeDocument_(std::move(makeDocument)), makeView_(std::move(makeView))
{
}

QString CDocTemplate::GetDocString(DocStringIndex index) const
{
    // A template string may hold fewer parts than the enum names: with "A\nB" the list has two
    // entries, so fileNewName (2) yields an empty string and File New does not offer that
    // template.
    const int i = static_cast<int>(index);
    return i >= 0 && i < strings_.size() ? strings_[i] : QString();
}

QString CDocTemplate::FileDialogFilter() const
{
    const QString name = GetDocString(filterName);
    const QString ext = GetDocString(filterExt);
    if (name.isEmpty() || ext.isEmpty())
        return {};
    // A name that already shows a pattern is used unchanged, though an empty extension has ruled
    // the filter out before this point.
    if (name.contains(QLatin1Char('(')))
        return name;
    // The extension must bring its own dot: "Scans" and ".scn" give "Scans (*.scn)".
    return QStringLiteral("%1 (*%2)").arg(name, ext);
}

CMDIChildWnd *CDocTemplate::CreateNewFrame(CDocument &document)
{
    CMDIFrameWnd *main = docManager().GetMainFrame();
    // Both conditions are checked before anything is built, so a null return here leaves nothing
    // to undo.
    if (!makeView_ || !main)
        return nullptr;
    CView *view = makeView_(document);
    if (!view)
        return nullptr;
    view->SetDocument(&document);
    auto *frame = new CMDIChildWnd(document, *this, view);
    main->AddChildFrame(frame);
    // From here FramesOf finds the frame. This also fires onChanged, so listeners run before the
    // view has had its initial update.
    docManager().OnFrameCreated(frame);
    // The initial update comes before the activation: a view that draws its document when it
    // gets the focus must not have that drawing marked stale by its own first update.
    view->OnInitialUpdate();
    frame->show();
    frame->FitToView();
    main->MDIActivate(frame);
    return frame;
}

// Members are destroyed after this body, so clearing the callback first keeps a change reported
// during their teardown from reaching a listener.
CDocManager::~CDocManager() { onChanged = nullptr; }

CDocTemplate *CDocManager::AddTemplate(std::unique_ptr<CDocTemplate> docTemplate, bool registered)
{
    CDocTemplate *t = docTemplate.get();
    templates_.push_back(std::move(docTemplate));
    if (registered)
        registered_.push_back(t);
    return t;
}

CDocument *CDocManager::OnFileNew()
{
    std::vector<CDocTemplate *> offered;
    for (CDocTemplate *t : registered_)
        if (!t->GetDocString(CDocTemplate::fileNewName).isEmpty())
            offered.push_back(t);
    if (offered.empty())
        return nullptr;
    CDocTemplate *chosen = offered.front();
    // With a single candidate there is no prompt.
    if (offered.size() > 1) {
        QStringList names;
        for (CDocTemplate *t : offered)
            names << t->GetDocString(CDocTemplate::fileNewName);
        bool ok = false;
        const QString pick = QInputDialog::getItem(mainFrame_, QStringLiteral("New"),
                                                   QStringLiteral("New"), names, 0, false, &ok);
        if (!ok)
            return nullptr;
        // indexOf gives -1 for a text that is not in the list; raised to 0 it selects the first
        // template instead of wrapping to a huge index.
        chosen = offered[static_cast<size_t>(std::max<qsizetype>(0, names.indexOf(pick)))];
    }
    return OpenNewDocument(*chosen);
}

CDocument *CDocManager::Adopt(std::unique_ptr<CDocument> doc, CDocTemplate &docTemplate)
{
    CDocument *d = doc.get();
    // Listed before the window is made, because CreateNewFrame fires onChanged and listeners must
    // already find the document through IsOpen and TemplateOf.
    documents_.push_back(std::move(doc));
    docTemplates_.emplace_back(d, &docTemplate);
    if (!docTemplate.CreateNewFrame(*d)) {
        // A document without a window cannot be reached or closed: give it up.
        docTemplates_.pop_back();
        documents_.pop_back();
        Changed();
        return nullptr;
    }
    return d;
}

CDocument *CDocManager::OpenNewDocument(CDocTemplate &docTemplate)
{
    if (!docTemplate.makeDocument_)
        return nullptr;
    std::unique_ptr<CDocument> doc = docTemplate.makeDocument_();
    if (!doc || !doc->OnNewDocument())
        return nullptr;
    // The counter belongs to the template and rises before use: a docName of "Trace" gives
    // "Trace1", then "Trace2". A document that OnNewDocument turned down uses no number, but one
    // whose window fails does.
    doc->SetTitle((docTemplate.GetDocString(CDocTemplate::docName) +
                   QString::number(++docTemplate.untitledCount_))
                      .toStdString());
    CDocument *d = Adopt(std::move(doc), docTemplate);
    if (d && onNewDocumentOpened)
        onNewDocumentOpened(d);
    // OnFrameCreated has already reported once, before the window was shown; this report comes
    // after it is up.
    if (d)
        Changed();
    return d;
}

CDocument *CDocManager::OnFileOpen()
{
    QStringList filters;
    for (CDocTemplate *t : registered_) {
        const QString f = t->FileDialogFilter();
        if (!f.isEmpty())
            filters << f;
    }
    // Added last, so the templates' filters come first and the list is never empty.
    filters << AllFilesFilter();
    FilePrompt prompt;
    prompt.title = QStringLiteral("Open");
    prompt.filters = filters;
    prompt.mustExist = true;
    const QString path = DoPromptFileName(prompt, mainFrame_);
    if (path.isEmpty())
        return nullptr;
    return OpenDocumentFile(path);
}

CDocument *CDocManager::OpenDocumentFile(const QString &path, QString *error)
{
    // Cleared up front, so null with an empty `error` means that no template, document or window
    // could be had, rather than that the document rejected the file.
    if (error)
        error->clear();
    if (registered_.empty())
        return nullptr;
    // Open documents are matched by comparing path text, so a relative path must be made absolute
    // first.
    const QString full = QFileInfo(path).absoluteFilePath();
    for (const auto &d : documents_) {
        if (!d->GetPathName().empty() && QString::fromStdString(d->GetPathName()) == full) {
            const std::vector<CMDIChildWnd *> frames = FramesOf(d.get());
            if (!frames.empty() && mainFrame_)
                mainFrame_->MDIActivate(frames.front());
            // Returning an already open document fires neither onDocumentFileOpened nor onChanged.
            return d.get();
        }
    }
    CDocTemplate &docTemplate = *registered_.front();
    std::unique_ptr<CDocument> doc = docTemplate.makeDocument_ ? docTemplate.makeDocument_() : nullptr;
    if (!doc)
        return nullptr;
    std::string why;
    if (!doc->OnOpenDocument(full.toStdString(), why)) {
        // The document is dropped before any window exists for it.
        const QString message = why.empty()
                                    ? QStringLiteral("Failed to open document %1.").arg(full)
                                    : QString::fromStdString(why);
        doc.reset();
        if (error)
            *error = message;
        ShowMessageBox(message, MB_OK | MB_ICONEXCLAMATION, mainFrame_);
        return nullptr;
    }
    // Path and title are set only after a successful load, and before Adopt, so the first window
    // is built with both in place.
    doc->SetPathName(full.toStdString());
    doc->SetTitle(QFileInfo(full).fileName().toStdString());
    CDocument *d = Adopt(std::move(doc), docTemplate);
    if (d && onDocumentFileOpened)
        onDocumentFileOpened(full);
    if (d)
        Changed();
    return d;
}

void CDocManager::CloseDocument(CDocument *document)
{
    // The pointer is only compared, never followed, so null or a document already destroyed ends
    // here.
    if (!IsOpen(document))
        return;
    // Closing the last frame destroys the document, so take the list first.
    for (CMDIChildWnd *frame : FramesOf(document))
        frame->CloseNow();
}

void CDocManager::CloseAllDocuments()
{
    // The list is read afresh each round because closing changes it. Each round removes `d` one
    // way or the other, so the loop ends.
    while (!documents_.empty()) {
        CDocument *d = documents_.back().get();
        CloseDocument(d);
        // A document whose frames refused to close (or that has none) goes all the same.
        if (IsOpen(d)) {
            // Frames that remain must let go of the document before it is erased below.
            for (CMDIChildWnd *frame : FramesOf(d))
                frame->DetachFromDocument();
            std::erase_if(docTemplates_, [d](const auto &p) { return p.first == d; });
            std::erase_if(documents_, [d](const auto &p) { return p.get() == d; });
        }
    }
    Changed();
}

void CDocManager::Reset()
{
    // Documents go before the templates, since docTemplates_ and the frames refer to those.
    CloseAllDocuments();
    onDocumentFileOpened = nullptr;
    onNewDocumentOpened = nullptr;
    registered_.clear();
    templates_.clear();
}

bool CDocManager::IsOpen(const CDocument *document) const
{
    for (const auto &d : documents_)
        if (d.get() == document)
            return true;
    return false;
}

CDocTemplate *CDocManager::TemplateOf(const CDocument *document) const
{
    for (const auto &p : docTemplates_)
        if (p.first == document)
            return p.second;
    return nullptr;
}

// The result is a copy, so callers can close frames while walking it, although each closing alters
// frames_.
std::vector<CMDIChildWnd *> CDocManager::FramesOf(const CDocument *document) const
{
    std::vector<CMDIChildWnd *> out;
    for (CMDIChildWnd *f : frames_)
        if (f->GetActiveDocument() == document)
            out.push_back(f);
    return out;
}

void CDocManager::OnFrameCreated(CMDIChildWnd *frame)
{
    frames_.push_back(frame);
    Changed();
}

void CDocManager::OnFrameDestroyed(CMDIChildWnd *frame, CDocument *document)
{
    std::erase(frames_, frame);
    // With two windows on a document, closing the first leaves a view and the document stays. The
    // frame's view must therefore be detached before this call. IsOpen comes before Views() so
    // that an unlisted document is not touched.
    if (document && IsOpen(document) && document->Views().empty()) {
        std::erase_if(docTemplates_, [document](const auto &p) { return p.first == document; });
        // Destroy it while it is still listed as open, so that anything its destructor
        // triggers sees a consistent manager; then drop the entry.
        auto it = std::find_if(documents_.begin(), documents_.end(),
                               [document](const auto &p) { return p.get() == document; });
        // Ownership moves to a local and the entry is erased before reset() runs the destructor.
        // During it IsOpen answers false, so a nested call for this document stops at the check
        // above and documents_ is not being modified.
        std::unique_ptr<CDocument> owned = std::move(*it);
        documents_.erase(it);
        owned.reset();
    }
    Changed();
}

void CDocManager::Changed()
{
    if (onChanged)
        onChanged();
}

CDocManager &docManager()
{
    static CDocManager manager;
    return manager;
}

namespace {

FilePromptHook &GlobalFilePromptHook()
{
    static FilePromptHook hook;
    return hook;
}

} // namespace

QString DoPromptFileName(const FilePrompt &prompt, QWidget *parent)
{
    // An installed hook answers alone: no dialog is built and `parent` goes unused.
    if (const FilePromptHook &hook = GlobalFilePromptHook())
        return hook(prompt);
    QFileDialog dialog(parent, prompt.title);
    dialog.setAcceptMode(prompt.saveMode ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(prompt.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(prompt.filters.isEmpty() ? QStringList{AllFilesFilter()} : prompt.filters);
    if (!prompt.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(prompt.defaultSuffix);
    if (!prompt.initialName.isEmpty())
        dialog.selectFile(prompt.initialName);
    FitFilePromptColumns(dialog);
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

FilePromptHook SetFilePromptHook(FilePromptHook hook)
{
    // The moved-from slot has no defined content, so it is assigned at once. Callers can hand the
    // returned hook back later to restore it.
    FilePromptHook previous = std::move(GlobalFilePromptHook());
    GlobalFilePromptHook() = std::move(hook);
    return previous;
}

QString AllFilesFilter() { return QStringLiteral("All Files (*)"); }

void FitFilePromptColumns(QFileDialog &dialog)
{
    // Found by the object name of the detail list in Qt's own dialog; without such a child nothing
    // is changed.
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    // Otherwise the last column would also stretch and take room from the names in column 0.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

namespace {

std::shared_ptr<QPrinter> &PrinterSlot()
{
    static std::shared_ptr<QPrinter> printer;
    return printer;
}

} // namespace

// Made on first use. Callers share ownership, so one still holding the printer keeps it alive
// after ReleaseSharedPrinter, while the next call here makes a new one with default settings.
std::shared_ptr<QPrinter> SharedPrinter()
{
    std::shared_ptr<QPrinter> &printer = PrinterSlot();
    if (!printer)
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return printer;
}

// Without this the static pointer would hold the printer until static destruction, after main has
// returned.
void ReleaseSharedPrinter() { PrinterSlot().reset(); }
