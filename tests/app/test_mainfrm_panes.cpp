// SPDX-License-Identifier: GPL-3.0-or-later
// The status pane labels take the texts set during a tick once the tick is over.
#include <QLabel>

#include "app_fixture.h"

TEST_F(AppTest, PaneLabelsShowTheLastTextsOfATick)
{
    QLabel *status = frame->findChild<QLabel *>(QStringLiteral("pane1"));
    QLabel *readout = frame->findChild<QLabel *>(QStringLiteral("pane3"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(readout, nullptr);
    frame->SetStatus(STATUS_SWEEP);
    frame->SetStatus(STATUS_CALC);
    frame->SetReadoutPane(1, "   1.000 V");
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Calc     "));
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Calc     "));
    EXPECT_EQ(readout->text(), QStringLiteral("   1.000 V"));
    // Changed and changed back within one tick: the label keeps its text.
    frame->SetStatus(STATUS_SWEEP);
    frame->SetStatus(STATUS_CALC);
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Calc     "));
}
