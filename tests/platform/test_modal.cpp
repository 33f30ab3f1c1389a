// SPDX-License-Identifier: GPL-3.0-or-later
// Modal dialogs and prompts: a dialog hands the keyboard back (once it has closed, the window
// that was active before it is active again, also where no window manager would see to it), and
// the toolkit's own file prompt shows its columns whole.
#include "platform/docview.h"
#include "platform/modal.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ExecModal, TheWindowActiveBeforeADialogIsActiveAgainAfterIt)
{
    QWidget main;
    main.resize(200, 100);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }));
    for (const bool accept : {true, false}) {
        QDialog dialog(&main);
        bool wasActive = false;
        QTimer::singleShot(0, &dialog, [&] {
            wasActive = QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; });
            accept ? dialog.accept() : dialog.reject();
            // Closing the dialog leaves no window active, as on a desktop without a manager.
            QApplication::setActiveWindow(nullptr);
        });
        EXPECT_EQ(ExecModal(dialog), accept ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(wasActive);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; })) << accept;
    }
}

TEST(ScreenFit, AWindowAndItsFrameStayWithinTheAvailableArea)
{
    // An 800 x 600 area below a 24-pixel panel; a frame with a 20-pixel title bar and 2-pixel
    // borders.
    const QRect area(0, 24, 800, 576);
    const QMargins frame(2, 20, 2, 2);
    struct Case {
        QSize size;
        QPoint topLeft;
        QRect fitted;
    };
    for (const Case &c : {
             Case{{1000, 800}, {-100, -100}, {2, 44, 796, 554}},  // cut to the area, frame inside
             Case{{400, 300}, {100, 100}, {102, 120, 400, 300}},  // fits where it is
             Case{{400, 300}, {700, 500}, {398, 298, 400, 300}},  // moved back in, whole
             Case{{800, 300}, {0, 0}, {2, 44, 796, 300}},         // only as wide as the area allows
         }) {
        EXPECT_EQ(FittedGeometry(area, frame, c.size, c.topLeft), c.fitted) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ScreenFit, ADialogLargerThanTheScreenOpensWithinIt)
{
    QDialog dialog;
    dialog.resize(5000, 4000);
    bool within = false;
    QRect shown;
    QTimer::singleShot(0, &dialog, [&] {
        within = QTest::qWaitFor([&] { return dialog.screen()->availableGeometry().contains(dialog.frameGeometry()); }, 2000);
        shown = dialog.frameGeometry();
        dialog.accept();
    });
    ExecModal(dialog);
    EXPECT_TRUE(within) << shown.width() << "x" << shown.height();
}

TEST(FilePrompt, TheToolkitsOwnPromptShowsItsColumnsWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("vorlan.cfg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\n");
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("Open"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }));
    QCoreApplication::processEvents();
    // Columns as a prompt brings them back from an earlier run: sized by hand, too narrow for
    // their texts.
    QHeaderView *header = details->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(0, 600);
    for (int column = 1; column < header->count(); ++column)
        header->resizeSection(column, 20);
    FitFilePromptColumns(dialog);
    QCoreApplication::processEvents();
    // Size, type and date as wide as their widest text, the names in what is left, nothing
    // beyond the view's width.
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView *>(details)->sizeHintForColumn(column))
            << column;
    }
    EXPECT_LE(header->length(), details->viewport()->width());
}
