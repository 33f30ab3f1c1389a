// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame's menus, accelerators and menu prompts as the user meets them: the items
// of both menus in order (separators included), the prompt each item shows in the message
// pane, and what the accelerator keys run.
#include "app_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "platform/mdichild.h"
#include "platform/view.h"
#include "resources/strings.h"

namespace {

// One line per entry: "popup" for a menu title, "  text = id" for an item, "  -" for a
// separator.
QStringList Describe(QMenuBar *bar)
{
    QStringList lines;
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        lines << top->text();
        for (QAction *a : menu->actions())
            lines << (a->isSeparator() ? QStringLiteral("  -")
                                       : QStringLiteral("  %1 = %2").arg(a->text()).arg(CommandIdOf(a)));
    }
    return lines;
}

bool AllSeparatorsShown(QMenuBar *bar)
{
    for (QAction *top : bar->actions())
        if (top->menu() && top->menu()->separatorsCollapsible())
            return false;
    return true;
}

// The main window active and its active window's view with the keyboard focus, as after a
// click into it; null when there is none.
QWidget *FocusActiveView(CMainFrame &frame)
{
    CMDIChildWnd *active = frame.MDIGetActive();
    QWidget *view = active ? active->GetActiveView() : nullptr;
    if (!view)
        return nullptr;
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame))
        return nullptr;
    view->setFocus();
    return view;
}

} // namespace

TEST_F(AppTest, MenusListTheirItemsAsTheUserSeesThem)
{
    const QStringList documents{
        "&File", "  &New\tCtrl+N = 57600", "  &Close = 57602", "  -", "  &Open CFG ...\tCtrl+O = 32777",
        "  &Save CFG\tCtrl+S = 32778", "  Save  CFG &As... = 32779", "  -", "  &Print...\tCtrl+P = 57607",
        "  &Export Picture... = 32780", "  Export &Data... = 32790", "  P&rint Setup... = 57606", "  -", "  -",
        "  E&xit = 57665",
        "&Edit", "  &Copy Text = 57634",
        "&View", "  -", "  &Status Bar = 59393", "  &Measurements = 32781", "  -",
        "  &Erase Traces\tCtrl+E = 32783", "  Readouts of CH &1\tCtrl+1 = 32784",
        "  Readouts of CH &2\tCtrl+2 = 32785",
        "Se&tup", "  Sweep = 32770", "  Sweep View = 32776", "  -", "  Channel 1 = 32768", "  Channel 2 = 32769",
        "&Log", "  Save = 32771", "  View = 32772", "  &Logging\tCtrl+L = 32782", "  -",
        "  &Previous Sweep\tPgUp = 32791",
        "  &Next Sweep\tPgDn = 32792",
        "&Spectrum", "  &Display = 32775", "  Se&tup = 32774",
        "&Window", "  &New Window = 57648", "  &Cascade = 57650", "  &Tile = 57651", "  &Arrange Icons = 57649",
        "&Help", "  Help Index = 57666", "  &About TRAXIS... = 57664"};
    EXPECT_EQ(Describe(frame->menuBar()), documents);
    // Two separators in a row and a menu that starts with one show as they are listed.
    EXPECT_TRUE(AllSeparatorsShown(frame->menuBar()));

    docManager().CloseAllDocuments();
    const QStringList noDocument{
        "&File", "  &New\tCtrl+N = 57600", "  &Open...\tCtrl+O = 57601", "  -", "  P&rint Setup... = 57606",
        "  -", "  Recent File = 57616", "  -", "  E&xit = 57665",
        "&View", "  &Toolbar = 59392", "  &Status Bar = 59393",
        "&Help", "  Help Index = 57666", "  &About TRAXIS... = 57664"};
    EXPECT_EQ(Describe(frame->menuBar()), noDocument);
    EXPECT_TRUE(AllSeparatorsShown(frame->menuBar()));
    QAction *recent = frame->FindMenuAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->isEnabled());

    // Recent files take the entry's place; each one shows the prompt of its command.
    app->RecentFiles().Add(FilePath(QStringLiteral("b.log")));
    app->RecentFiles().Add(FilePath(QStringLiteral("a.log")));
    frame->UpdateMenuState(qobject_cast<QMenu *>(recent->parent()));
    for (const int id : {int(ID_FILE_MRU_FILE1), ID_FILE_MRU_FILE1 + 1}) {
        QAction *entry = frame->FindMenuAction(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_EQ(entry->statusTip(), CommandPrompt(id));
    }
}

TEST_F(AppTest, MenuItemsShowTheirPromptsInTheMessagePane)
{
    const std::pair<int, const char *> prompts[] = {
        {32768, "Setup Channel 1 Parameters"},
        {32769, "Setup Channel 2 Parameters"},
        {32770, "Setup Sweep & Trigger Parameters"},
        {32771, "Specify Log Disk File Name"},
        {32772, "View Log Data Files"},
        {32774, "Change Spectrum Setup"},
        {32777, "Open Configuration"},
        {32778, "Save Configuration"},
        {32779, "Save Configuration to new file."},
        {57634, "Copy the Data from the current Window to the Clipboard"},
    };
    for (const auto &[id, text] : prompts) {
        QAction *action = frame->FindMenuAction(id);
        ASSERT_NE(action, nullptr) << id;
        action->showStatusText(frame);
        EXPECT_EQ(frame->statusBar()->currentMessage(), QString::fromUtf8(text)) << id;
    }
    EXPECT_EQ(CommandPrompt(32773), QStringLiteral("Show Frequency Spectrum"));
    EXPECT_EQ(CommandPrompt(57601), QStringLiteral("Open an existing Configuration"));
    // Leaving the menu brings the idle text back.
    frame->statusBar()->clearMessage();
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Ready"));
}

TEST_F(AppTest, AcceleratorsReachTheirCommands)
{
    QWidget *view = FocusActiveView(*frame);
    ASSERT_NE(view, nullptr);

    // Ctrl+O does what the menu shows for it: Open CFG, with the configuration filter.
    promptAnswer.clear();
    QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, QStringLiteral("Open"));
    EXPECT_EQ(prompts[0].filters,
              (QStringList{QStringLiteral("Configuration (*.cfg)"), AllFilesFilter()}));
    EXPECT_EQ(prompts[0].defaultSuffix, QStringLiteral("cfg"));
    EXPECT_TRUE(prompts[0].mustExist);
    prompts.clear();

    // Ctrl+S saves the configuration; Ctrl+N opens a second document, which is not live.
    configFileState().configFileName = FilePath(QStringLiteral("keys.cfg")).toStdString();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(FilePath(QStringLiteral("keys.cfg"))));
    CTraxisDoc *live = Live();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(docManager().Documents().size(), 2u);
    EXPECT_EQ(Live(), live);
    EXPECT_TRUE(boxes->records.empty());

    // With no document open the menu shows Ctrl+O for File Open, and so it runs File Open:
    // every file offered.
    docManager().CloseAllDocuments();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->AcceleratorCommand(Qt::CTRL | Qt::Key_O, ID_FILE_OPEN), ID_FILE_OPEN);
    QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].filters, QStringList{AllFilesFilter()});
}

TEST_F(AppTest, TheKeyboardReachesTheBarsAndTheirCommands)
{
    QWidget *view = FocusActiveView(*frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasFocus());

    // F6 goes on from the window to the sweep bar, the channel bar and back; Shift+F6 the
    // other way.
    const auto focusIn = [](QWidget *pane) {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == pane || pane->isAncestorOf(focus));
    };
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_TRUE(focusIn(frame->SweepBar()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_TRUE(focusIn(frame->ChannelBar()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(focusIn(frame->ChannelBar()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(focusIn(frame->SweepBar()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());

    // Log, Erase and the readout choice from their keys, as the buttons do them.
    logFileState().logBaseName = FilePath(QStringLiteral("keys0000")).toStdString();
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(sweepCycle().loggingOn, 1);
    EXPECT_TRUE(frame->SweepBar()->Controls().ControlAs<QAbstractButton>(IDC_LOG)->isChecked());
    CCmdUI ui;
    ui.id = ID_LOG_TOGGLE;
    ASSERT_TRUE(frame->OnCmdMsg(ID_LOG_TOGGLE, &ui));
    EXPECT_TRUE(ui.checked) << "the menu item shows logging on";
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(sweepCycle().loggingOn, 0);
    sweepCycle().erasePending = 0;
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(sweepCycle().erasePending, 1);
    QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(readoutState().readoutChannel, 1);
    EXPECT_TRUE(frame->ChannelBar()->Controls().ControlAs<QAbstractButton>(IDC_READOUT_CH2)->isChecked());
    QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(readoutState().readoutChannel, 0);
    EXPECT_TRUE(frame->ChannelBar()->Controls().ControlAs<QAbstractButton>(IDC_READOUT_CH1)->isChecked());

    // On a document that is not live, Log and Erase do nothing, as their buttons are off.
    ASSERT_NE(docManager().OnFileNew(), nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(documentState().currentDocument, Live());
    EXPECT_FALSE(frame->RunCommand(ID_LOG_TOGGLE));
    EXPECT_EQ(sweepCycle().loggingOn, 0);
}
