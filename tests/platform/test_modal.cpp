// A modal dialog hands the keyboard back: once it has closed, the window that was active before
// it is active again, also where no window manager would see to it.
#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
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
