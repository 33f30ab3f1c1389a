// SPDX-License-Identifier: GPL-3.0-or-later
// The doc/view framework: templates, File New and Open through the document manager, child
// windows and their titles, the document's lifetime, menus and command routing, and the
// recent-file list.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/docview.h"
#include "platform/mdichild.h"
#include "platform/mdiframe.h"
#include "platform/msgbox.h"
#include "platform/recentfiles.h"
#include "platform/view.h"

namespace {

// Counts documents across the whole program, so a test that leaks one is caught in TearDown, where
// it must be 0 again.
int liveDocs = 0;

// A document that accepts files starting with "ok" and counts its instances.
class TestDoc : public CDocument {
public:
    TestDoc() { ++liveDocs; }
    ~TestDoc() override { --liveDocs; }
    bool OnNewDocument() override { return acceptNew; }
    // Compares the first whitespace-separated word, so "ok" alone passes and "okay" does not. A
    // file that cannot be opened leaves the word empty and is refused the same way, which the
    // recent-file test uses.
    bool OnOpenDocument(const std::string &path, std::string &error) override
    {
        std::ifstream in(path);
        std::string word;
        in >> word;
        if (word != "ok") {
            error = "not a test file: " + path;
            return false;
        }
        return true;
    }
    // Static because the template creates the documents itself: a test has to choose the answer
    // before the object exists. SetUp sets it back to true.
    static inline bool acceptNew = true;
};

constexpr int kViewCommand = 40001;

class TestView : public CView {
public:
    void OnDraw(CDC &) override {}
    // Called in two roles: with ui it is asked for the command's state, without ui it must run it.
    // Running does not look at enabled, so a disabled command stays unrun only if the caller asks
    // first.
    bool OnCmdMsg(int id, CCmdUI *ui) override
    {
        if (id != kViewCommand)
            return CView::OnCmdMsg(id, ui);
        if (ui)
            ui->enabled = enabled;
        else
            ++runs;
        return true;
    }
    bool enabled = true;
    int runs = 0;
};

// Shown while no document is open; it offers New but no Close. The frame is given pointers to both
// menus, so they live at namespace scope and outlast it.
const MenuData kNoDocMenu{1,
                          {MenuItemData{"&File",
                                        0,
                                        false,
                                        {MenuItemData{"&New", ID_FILE_NEW, false, {}}, MenuItemData{},
                                         MenuItemData{"Recent File", ID_FILE_MRU_FILE1, true, {}}}}}};
const MenuData kDocMenu{2,
                        {MenuItemData{"&File",
                                      0,
                                      false,
                                      {MenuItemData{"&Close", ID_FILE_CLOSE, false, {}},
                                       MenuItemData{"Thing", kViewCommand, false, {}}}},
                         MenuItemData{"&Window", 0, false, {MenuItemData{"&New Window", ID_WINDOW_NEW, false, {}}}}}};

// Gives each test a visible frame with one document template, a temporary directory for files, and
// a recorder that answers each message box with IDOK.
class DocViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestDoc::acceptNew = true;
        frame = std::make_unique<CMDIFrameWnd>();
        frame->SetMenus(&kNoDocMenu, &kDocMenu);
        frame->SetAppTitle(QStringLiteral("App"));
        // The manager takes over the template; the pointer kept here is for looking at it only,
        // and must not be used after Reset.
        docTemplate = docManager().AddTemplate(
            std::make_unique<CDocTemplate>(
                3, QStringLiteral("\nDoc\nTest Document\nTest files (*.tst)\n.tst\n"),
                [] { return std::make_unique<TestDoc>(); }, [](CDocument &) { return new TestView; }),
            true);
        frame->show();
    }
    void TearDown() override
    {
        // Documents and their windows have to go while the frame that holds them still exists.
        // Only after both steps is the instance count meaningful.
        docManager().Reset();
        frame.reset();
        EXPECT_EQ(liveDocs, 0);
    }
    QString WriteFile(const QString &name, const char *text)
    {
        const QString path = dir.filePath(name);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(path.toStdString()) << text;
        return path;
    }
    // The cast is unchecked and holds because the fixture's template creates nothing but TestView.
    // Without an active view the result is null.
    TestView *ActiveView() const { return static_cast<TestView *>(frame->GetActiveView()); }

    QTemporaryDir dir;
    std::unique_ptr<CMDIFrameWnd> frame;
    CDocTemplate *docTemplate = nullptr;
    MessageBoxRecorder boxes{IDOK};
};

} // namespace

TEST_F(DocViewTest, TemplateStrings)
{
    EXPECT_EQ(docTemplate->GetDocString(CDocTemplate::docName), QStringLiteral("Doc"));
    EXPECT_EQ(docTemplate->GetDocString(CDocTemplate::fileNewName), QStringLiteral("Test Document"));
    // A field that the template string leaves empty or does not reach reads as an empty string.
    EXPECT_EQ(docTemplate->GetDocString(CDocTemplate::regFileTypeName), QString());
    EXPECT_EQ(docTemplate->FileDialogFilter(), QStringLiteral("Test files (*.tst)"));
    // Empty factories are enough here, as only the strings are read.
    const CDocTemplate plain(6, QStringLiteral("\nLive\n\n"), {}, {});
    EXPECT_EQ(plain.FileDialogFilter(), QString());
    EXPECT_EQ(plain.GetDocString(CDocTemplate::fileNewName), QString());
}

TEST_F(DocViewTest, FileNewGivesNumberedDocumentsEachWithAWindow)
{
    CDocument *a = docManager().OnFileNew();
    CDocument *b = docManager().OnFileNew();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetTitle(), "Doc1");
    EXPECT_EQ(b->GetTitle(), "Doc2");
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(frame->GetActiveDocument(), b);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("App - Doc2"));
    EXPECT_EQ(ActiveView()->GetDocument(), b);
    EXPECT_EQ(ActiveView()->GetParentFrame(), frame->MDIGetActive());

    TestDoc::acceptNew = false;
    // A document that refuses to start yields null and leaves neither a list entry nor a window,
    // so both counts below stay at 2.
    EXPECT_EQ(docManager().OnFileNew(), nullptr);
    EXPECT_EQ(docManager().Documents().size(), 2u);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
}

TEST_F(DocViewTest, DocumentLivesUntilItsLastWindowCloses)
{
    CDocument *doc = docManager().OnFileNew();
    // Opens a second window on the same document, not a second document. Both titles then get a
    // number.
    ASSERT_TRUE(frame->RunCommand(ID_WINDOW_NEW));
    std::vector<CMDIChildWnd *> frames = docManager().FramesOf(doc);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->windowTitle(), QStringLiteral("Doc1:1"));
    EXPECT_EQ(frames[1]->windowTitle(), QStringLiteral("Doc1:2"));
    EXPECT_EQ(doc->Views().size(), 2u);

    // CloseNow destroys the window at once, with no event loop. The other view keeps the document
    // open, and the remaining title loses its number.
    ASSERT_TRUE(frames[0]->CloseNow());
    EXPECT_TRUE(docManager().IsOpen(doc));
    EXPECT_EQ(doc->Views().size(), 1u);
    EXPECT_EQ(docManager().FramesOf(doc).front()->windowTitle(), QStringLiteral("Doc1"));
    // A window closed by the user goes at the next turn of the event loop, and the
    // document with it.
    docManager().FramesOf(doc).front()->close();
    // Deferred deletions must be sent explicitly here, as no event loop is running that would
    // carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // doc is a mere address by now; it may be compared but not dereferenced.
    EXPECT_FALSE(docManager().IsOpen(doc));
    EXPECT_EQ(liveDocs, 0);
}

TEST_F(DocViewTest, OpenDocumentFileReportsARejectedFileAndOpensNoWindow)
{
    QString error;
    EXPECT_EQ(docManager().OpenDocumentFile(WriteFile(QStringLiteral("bad.tst"), "nope"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("not a test file")));
    ASSERT_EQ(boxes.records.size(), 1u);
    // The reason reaches both the caller and the user, with the same text.
    EXPECT_EQ(boxes.records[0].text, error);
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(liveDocs, 0);

    QStringList opened;
    docManager().onDocumentFileOpened = [&opened](const QString &p) { opened << p; };
    const QString good = WriteFile(QStringLiteral("good.tst"), "ok");
    CDocument *doc = docManager().OpenDocumentFile(good);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "good.tst");
    EXPECT_EQ(opened, QStringList{good});
    // The same file again: its window comes to the front, no second document.
    docManager().OnFileNew();
    EXPECT_EQ(docManager().OpenDocumentFile(good), doc);
    EXPECT_EQ(docManager().Documents().size(), 2u);
    EXPECT_EQ(frame->GetActiveDocument(), doc);
}

TEST_F(DocViewTest, MenusFollowTheOpenDocumentsAndCommandsGoToTheActiveViewFirst)
{
    EXPECT_NE(frame->FindMenuAction(ID_FILE_NEW), nullptr);
    EXPECT_EQ(frame->FindMenuAction(ID_FILE_CLOSE), nullptr);
    CDocument *doc = docManager().OnFileNew();
    ASSERT_NE(frame->FindMenuAction(ID_FILE_CLOSE), nullptr);

    // Looked up after the first document has opened, because the menus are exchanged at that point
    // and the command exists only in the document menu.
    QAction *thing = frame->FindMenuAction(kViewCommand);
    ASSERT_NE(thing, nullptr);
    thing->trigger();
    EXPECT_EQ(ActiveView()->runs, 1);
    ActiveView()->enabled = false;
    // The view would count a run even while disabled, so the unchanged count shows that the frame
    // asks for the state before it runs a command.
    EXPECT_FALSE(frame->RunCommand(kViewCommand));
    EXPECT_EQ(ActiveView()->runs, 1);
    auto *fileMenu = qobject_cast<QMenu *>(thing->parent());
    ASSERT_NE(fileMenu, nullptr);
    // Changing the view's flag does not touch the action; the menu has to be refreshed for it to
    // turn grey.
    frame->UpdateMenuState(fileMenu);
    EXPECT_FALSE(thing->isEnabled());
    EXPECT_FALSE(frame->RunCommand(54321)); // nobody handles it

    ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
    EXPECT_FALSE(docManager().IsOpen(doc));
    EXPECT_EQ(frame->FindMenuAction(ID_FILE_CLOSE), nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("App"));
}

TEST_F(DocViewTest, RecentFilesAreOfferedInTheFileMenu)
{
    CRecentFileList recent(QStringLiteral("Test Recent Files"), 4);
    recent.ReadList();
    // The list is kept between runs, so entries from an earlier one are removed first.
    while (recent.GetSize() > 0)
        recent.Remove(0);
    frame->SetRecentFileList(&recent);
    const QString good = WriteFile(QStringLiteral("a&b.tst"), "ok");
    recent.Add(good);
    // Added last and therefore first in the menu. The file is never created, so opening it must
    // fail.
    recent.Add(dir.filePath(QStringLiteral("gone.tst")));

    QAction *first = frame->FindMenuAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(first, nullptr);
    auto *menu = qobject_cast<QMenu *>(first->parent());
    ASSERT_NE(menu, nullptr);
    // Turns the single placeholder into one action per file with consecutive ids. The
    // placeholder's own action stays valid as the first entry.
    frame->UpdateMenuState(menu);
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("&1 ")));
    EXPECT_TRUE(first->isEnabled());
    QAction *second = frame->FindMenuAction(ID_FILE_MRU_FILE1 + 1);
    ASSERT_NE(second, nullptr);
    // The ampersand is doubled because Qt would otherwise take it as the mark of a shortcut key.
    EXPECT_TRUE(second->text().contains(QStringLiteral("a&&b.tst")));

    // An entry that no longer opens is reported and dropped from the list.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(boxes.records.size(), 1u);
    EXPECT_EQ(recent.Entries(), QStringList{good});
    // With the missing file dropped, the same id now means the good one, which opens.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(docManager().Documents().size(), 1u);
    // The list is a local variable and the frame outlives it, so the frame must let go of it
    // first.
    frame->SetRecentFileList(nullptr);
}

TEST(RecentFileList, KeepsTheNewestFirstWithinItsSizeAndBetweenRuns)
{
    const QString section = QStringLiteral("Test Recent Order");
    {
        CRecentFileList list(section, 3);
        list.ReadList();
        while (list.GetSize() > 0)
            list.Remove(0);
        for (const char *name : {"/tmp/a", "/tmp/b", "/tmp/c", "/tmp/d", "/tmp/b"})
            list.Add(QString::fromUtf8(name));
        // After four names the list is d, c, b, with a pushed out by the limit of 3. Adding b
        // again moves it to the front instead of storing it twice.
        EXPECT_EQ(list.Entries(), (QStringList{"/tmp/b", "/tmp/d", "/tmp/c"}));
        // An empty path and an index outside the list are ignored.
        list.Add(QString());
        list.Remove(7);
        EXPECT_EQ(list.GetSize(), 3);
    }
    // A new object on the same section sees what the first one stored, though the test never asks
    // for a save.
    CRecentFileList again(section, 3);
    again.ReadList();
    EXPECT_EQ(again.Entries(), (QStringList{"/tmp/b", "/tmp/d", "/tmp/c"}));
    // The index counts from 0 and the shown number from 1, so index 1 reads &2. Past the end, as
    // with 3, the text is empty.
    EXPECT_EQ(again.MenuText(1), QStringLiteral("&2 /tmp/d"));
    EXPECT_EQ(again.MenuText(3), QString());
}
