// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the manual shipped with the program, its contents list and its search;
// and the manual kept in line with the program's menus and command-line options.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include "app/headless.h"
#include "app_fixture.h"

#include <QScreen>
#include "platform/helpwin.h"
#include "platform/mdichild.h"
#include "platform/mdimenu.h"

namespace {

QString Simplified(QString text)
{
    return text.remove(QLatin1Char('&')).simplified();
}

void CollectCommands(const std::vector<MenuItemData> &items, QStringList &out)
{
    for (const MenuItemData &item : items) {
        if (item.IsPopup())
            CollectCommands(item.popup, out);
        else if (item.text)
            out << Simplified(QString::fromLatin1(item.text).section(QLatin1Char('\t'), 0, 0));
    }
}

} // namespace

TEST_F(AppTest, HelpIndexAndF1ShowTheManualWithItsContents)
{
    ASSERT_TRUE(frame->RunCommand(ID_HELP_INDEX));
    HelpWindow *help = app->Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(boxes->records.empty());
    const QStringList headings = help->Headings();
    ASSERT_FALSE(headings.isEmpty());
    EXPECT_EQ(headings.first(), QStringLiteral("TRAXIS"));
    EXPECT_GE(help->Contents()->topLevelItemCount(), 1);
    EXPECT_GE(help->Contents()->topLevelItem(0)->childCount(), 8); // the manual's chapters
    EXPECT_FALSE(help->testAttribute(Qt::WA_QuitOnClose)); // closing the main window still ends the program
    QTest::qWait(20);
    EXPECT_TRUE(help->screen()->availableGeometry().contains(help->frameGeometry())) << "on the screen whole";
    EXPECT_TRUE(frame->screen()->availableGeometry().contains(frame->frameGeometry()));
    // Every title the contents list first shows stands whole in the pane: none is cut short
    // and none needs the pane scrolled sideways.
    QTreeWidget *contents = help->Contents();
    const QFontMetrics fm(contents->font());
    std::vector<QTreeWidgetItem *> shown;
    for (int i = 0; i < contents->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = contents->topLevelItem(i);
        shown.push_back(top);
        for (int j = 0; top->isExpanded() && j < top->childCount(); ++j)
            shown.push_back(top->child(j));
    }
    for (QTreeWidgetItem *item : shown) {
        const QRect cell = contents->visualItemRect(item);
        EXPECT_LE(cell.left() + fm.horizontalAdvance(item->text(0)), std::min(cell.right(), contents->viewport()->width()))
            << item->text(0).toStdString();
    }

    // F1 brings the window back from wherever the focus is in the main window.
    help->hide();
    QWidget *view = frame->MDIGetActive()->GetActiveView();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());
}

TEST_F(AppTest, HelpSearchHighlightsEveryMatchAndContentsJumpToTheirHeading)
{
    ASSERT_TRUE(frame->RunCommand(ID_HELP_INDEX));
    HelpWindow *help = app->Help();
    ASSERT_NE(help, nullptr);
    help->resize(800, 400);
    QCoreApplication::processEvents();

    help->SearchField()->setText(QStringLiteral("open cfg")); // case is ignored
    const int found = static_cast<int>(help->Browser()->extraSelections().size());
    ASSERT_GE(found, 2);
    EXPECT_EQ(help->SearchState()->text(), QStringLiteral("1 of %1").arg(found));
    EXPECT_EQ(help->Browser()->textCursor().selectedText().toLower(), QStringLiteral("open cfg"));
    const int first = help->Browser()->textCursor().selectionStart();
    QTest::keyClick(help->SearchField(), Qt::Key_Return);
    EXPECT_GT(help->Browser()->textCursor().selectionStart(), first);
    QTest::keyClick(help->SearchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(help->Browser()->textCursor().selectionStart(), first);
    help->FindNext(true); // wraps to the last match
    EXPECT_EQ(help->SearchState()->text(), QStringLiteral("%1 of %1").arg(found));
    QTest::keyClick(help->Browser(), Qt::Key_F3); // and on to the first again
    EXPECT_EQ(help->SearchState()->text(), QStringLiteral("1 of %1").arg(found));

    help->SearchField()->setText(QStringLiteral("no such words in the manual"));
    EXPECT_TRUE(help->Browser()->extraSelections().isEmpty());
    EXPECT_EQ(help->SearchState()->text(), QStringLiteral("Not found"));

    // A chapter far down the page comes to the top of the view.
    const QStringList headings = help->Headings();
    ASSERT_TRUE(help->ShowTopic(headings.last()));
    EXPECT_GT(help->Browser()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(help->Browser()->textCursor().block().text(), headings.last());
    EXPECT_FALSE(help->ShowTopic(QStringLiteral("No such chapter")));
}

// The manual names every menu command and every option the program and the probe take, so
// that it cannot silently fall behind them.
TEST_F(AppTest, TheManualNamesEveryMenuCommandAndOption)
{
    ASSERT_TRUE(frame->RunCommand(ID_HELP_INDEX));
    const QString manual = Simplified(app->Help()->Browser()->toPlainText());
    QStringList commands;
    for (int menu : {IDR_MAINFRAME, IDR_TRAXISTYPE})
        CollectCommands(MenuResource(menu).popups, commands);
    for (const QString &command : commands)
        EXPECT_TRUE(manual.contains(command)) << command.toStdString();

    // The options both programs list in their --help.
    QProcess probe;
    probe.start(QStringLiteral(TRAXIS_BIN_DIR "/traxis-probe"), {QStringLiteral("--help")});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString usage = QString::fromStdString(UsageText()) + QString::fromLocal8Bit(probe.readAllStandardOutput());
    const QRegularExpression option(QStringLiteral("--[a-z][a-z-]+"));
    for (auto m = option.globalMatch(usage); m.hasNext();) {
        const QString name = m.next().captured();
        EXPECT_TRUE(manual.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(usage.contains(QStringLiteral("--length"))); // the probe's own were there too
}
