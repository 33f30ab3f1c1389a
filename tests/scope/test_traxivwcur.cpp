// SPDX-License-Identifier: GPL-3.0-or-later
// Cursor pairs by mouse and keys, their readouts, the acquisition keys and focus handling.
#include "traxivw_fixture.h"

#include <QTest>

namespace {

struct ClickCase {
    QPoint at;          // in the view
    int16_t x, y;       // the pair's pixel afterwards
    const char *xPane;  // readout pane texts afterwards
    const char *yPane;
};

} // namespace

TEST_F(ScopeViewTest, ClicksPlaceAPairWithItsReadouts)
{
    doc->sweepSettings.samplePeriodNs = 2000000; // 2 ms per sample
    doc->channelSettings[0].rangeIndex = 0;      // 30 V full scale
    view->show();
    const ClickCase cases[] = {
        {{160, 120}, 100, 60, " 200.000 mS", "  15.000 V"},
        {{50, 310}, 100, 60, " 200.000 mS", "  15.000 V"},   // 10 left, 10 below: kept
        {{30, 330}, -1, -1, "X - Cursor 1", "Y - Cursor 1"}, // 30 left, 270 below: cleared
        {{60, 300}, 0, 240, "   0.000 uS", " -30.000 V"},
    };
    for (const ClickCase &c : cases) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(view->cursorPixels[0][0].x, c.x) << c.at.x();
        EXPECT_EQ(view->cursorPixels[0][0].y, c.y) << c.at.y();
        EXPECT_EQ(frame.panes[0], c.xPane);
        EXPECT_EQ(frame.panes[1], c.yPane);
    }
    EXPECT_EQ(view->activeCursor, 0);
    // The solid pair in channel 1's colour at the clicked point.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(160, 120));
    EXPECT_EQ(Pixel(160, 200), kBlue);
    EXPECT_EQ(Pixel(400, 120), kBlue);

    // The right button places the dashed pair; the delta readouts follow.
    QTest::mouseClick(view.get(), Qt::RightButton, {}, QPoint(110, 180));
    EXPECT_EQ(view->activeCursor, 1);
    EXPECT_EQ(frame.panes[2], " 100.000 mS");
    EXPECT_EQ(frame.panes[3], "   0.000 mV");
    EXPECT_EQ(Pixel(110, 61), kBlue);
    EXPECT_EQ(Pixel(110, 61 + 18), kWhite); // a gap of the dashes
    EXPECT_FLOAT_EQ(view->cursorTimes[0][1], 0.1f);
    EXPECT_FLOAT_EQ(view->cursorVolts[0][0] - view->cursorVolts[0][1], 15.0f);
}

TEST_F(ScopeViewTest, CursorTimeFollowsExpansionAndWindow)
{
    doc->sweepSettings.samplePeriodNs = 1000;
    doc->sweepSettings.delaySeconds = 0.5f;
    doc->sweepSettings.sweepLength = 2000;
    doc->sweepSettings.displayLoc = 4; // window starts at sample 200
    view->expansion = 5;
    view->OnUpdate(nullptr, HINT_LOCATION);
    view->PlaceCursor(0, 100, 10);
    // x 100 at expansion 5 is sample 200 + 20.
    EXPECT_FLOAT_EQ(view->cursorTimes[0][0], 220 * 1e-6f + 0.5f);
    // Moving the window past the cursor's time hides the line but keeps the time.
    doc->sweepSettings.displayLoc = 20;
    view->OnUpdate(nullptr, HINT_LOCATION);
    EXPECT_EQ(view->drawnCursorX[0], -1);
    EXPECT_EQ(Count(kBlue, 61, 559, 100, 100), 0);
    EXPECT_FLOAT_EQ(view->cursorTimes[0][0], 220 * 1e-6f + 0.5f);
}

TEST_F(ScopeViewTest, ArrowKeysNudgeTheActivePairWithinThePlot)
{
    view->show();
    view->setFocus();
    // On an unset cursor right and down place the line at 0; left and up do nothing.
    QTest::keyClick(view.get(), Qt::Key_Left);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(view->cursorPixels[0][0].x, -1);
    EXPECT_EQ(view->cursorPixels[0][0].y, -1);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->cursorPixels[0][0].x, 0);
    EXPECT_EQ(view->cursorPixels[0][0].y, -1);
    EXPECT_EQ(frame.panes[1], "Y - Cursor 1");
    view->PlaceCursor(0, 497, 239);
    for (int i = 0; i < 5; ++i) {
        view->OnKeyDown(VK_RIGHT, 1);
        view->OnKeyDown(VK_DOWN, 1);
    }
    EXPECT_EQ(view->cursorPixels[0][0].x, 499);
    EXPECT_EQ(view->cursorPixels[0][0].y, 240);
    view->OnKeyDown(VK_LEFT, 1);
    EXPECT_EQ(view->cursorPixels[0][0].x, 498);
    EXPECT_EQ(Pixel(60 + 498, 150), kBlue);
    EXPECT_EQ(Pixel(60 + 499, 150), kWhite); // the old line is gone
}

TEST_F(ScopeViewTest, ReadoutChannelHasItsOwnPairsInItsColour)
{
    view->PlaceCursor(0, 55, 50);
    readoutState().readoutChannel = 1;
    view->PlaceCursor(0, 205, 100);
    viewFocus().currentView = viewFocus().lastScopeView = view.get();
    RefreshReadouts();
    EXPECT_EQ(Pixel(265, 200), kRed);
    EXPECT_EQ(Pixel(115, 200), kWhite);
    EXPECT_EQ(view->cursorPixels[0][0].x, 55);
    readoutState().readoutChannel = 0;
    RefreshReadouts();
    EXPECT_EQ(Pixel(115, 200), kBlue);
    EXPECT_EQ(Pixel(265, 200), kWhite);
}

TEST_F(ScopeViewTest, SpaceAndSSteerTheSweepCycle)
{
    view->OnChar(' ', 1);
    EXPECT_EQ(sweepCycle().holdMask, HOLD_PAUSED);
    view->OnChar(' ', 1);
    EXPECT_EQ(sweepCycle().holdMask, 0);
    EXPECT_EQ(frame.statuses, (std::vector<int16_t>{STATUS_PAUSE_SWEEP, STATUS_SWEEP}));
    sweepCycle().holdMask = HOLD_WAITING;
    doc->sweepSettings.holdTime = 7;
    view->OnChar('S', 1);
    EXPECT_EQ(sweepCycle().holdMask, HOLD_TIMED);
    EXPECT_EQ(sweepCycle().holdCounter, 7);
}

TEST_F(ScopeViewTest, FocusMakesTheDocumentCurrentAndLeavesNoDanglingView)
{
    documentState().currentDocument = nullptr;
    view->show();
    view->activateWindow();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(documentState().currentDocument, doc.get());
    EXPECT_EQ(viewFocus().currentView, view.get());
    EXPECT_EQ(viewFocus().lastScopeView, view.get());
    EXPECT_EQ(frame.enables, 1);
    EXPECT_EQ(frame.panes[0], "X - Cursor 1");
    EXPECT_EQ(frame.panes[3], "Y - Cursor 2");

    view->clearFocus();
    EXPECT_EQ(view->lostFocus, 1);
    EXPECT_EQ(viewFocus().viewFocusLost, 1);
    view->OnClose();
    EXPECT_EQ(documentState().currentDocument, nullptr);
    view.reset();
    EXPECT_EQ(frame.disables, 1);
    EXPECT_EQ(viewFocus().currentView, nullptr);
    EXPECT_EQ(viewFocus().lastScopeView, nullptr);
    RefreshReadouts(); // nothing left to refresh
}

TEST_F(ScopeViewTest, CursorsOnDivisionLinesStayVisibleThroughEachSweepsErase)
{
    // Pair 1 on the third vertical and the second horizontal division line of the grid,
    // pair 2 on the fifth vertical one; each erase pass redraws the grid.
    view->PlaceCursor(0, 150, 80);
    view->PlaceCursor(1, 250, -1);
    view->OnUpdate(nullptr, HINT_LOCATION);
    sweepCycle().eraseEachSweep = 1;
    for (int sweep = 0; sweep < 2; ++sweep) {
        StartSweep();
        Deliver(500, [](int, int) { return int16_t{-100}; });
    }
    EXPECT_EQ(Count(kBlue, 210, 210, 60, 299), 240 - 1); // solid, less where channel 2 crosses
    EXPECT_EQ(Count(kBlue, 60, 559, 140, 140), 500);
    EXPECT_EQ(Count(kBlue, 310, 310, 60, 77), 18); // the first dash of pair 2
}
