// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep setup dialog: opening, validation, the Loc buttons, the buttons that act at
// once, and the Sweep command on the live document and on one that is not live.
#include "dialog_fixture.h"

#include "dialogs/setswp.h"
#include "resources/dlg_setswp.h"

#include <QCheckBox>

namespace I = SweepSetupIds;

namespace {

// Checks when each part of the sweep setup dialog takes effect. Edits and list choices wait for
// OK, the Loc buttons move values.displayLoc at each press, and Single Sweep and Run/Pause change
// sweepCycle() at once, whatever closes the dialog. Tests of fields and Loc buttons use OpenFilled
// without a modal loop; tests of the whole command install a WhenOpen hook before calling
// OnSweepSetup. They then look at the document, the order of the driver calls and the hints sent
// to the views.
class SweepSetupTest : public DialogTest {
protected:
    void OpenFilled(SweepSetupDialog &dlg)
    {
        // Index 12 is 200000 ns per sample, which at 50 samples is 10 ms per division.
        dlg.values.rateIndex = 12;
        dlg.values.sweepLength = 1000;
        dlg.values.trigLevel = 20;
        dlg.values.delaySeconds = 0.5f;
        dlg.values.holdTime = 30;
        dlg.values.eraseEachSweep = 1;
        dlg.values.displayLoc = 0;
        // Mode 1 is listed as "Rising Edge" and source 2 as "EXT".
        dlg.values.trigMode = 1;
        dlg.values.trigSource = 2;
        dlg.Open();
    }
    static QString Text(CDialog &d, int id) { return d.Item<QLineEdit>(id)->text(); }
};

} // namespace

TEST_F(SweepSetupTest, OpeningShowsTheValuesAndRefillsTheRateList)
{
    SweepSetupDialog dlg;
    OpenFilled(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Sweep Setup");
    EXPECT_EQ(Text(dlg, I::LengthEdit), "1000");
    EXPECT_EQ(Text(dlg, I::TrigLevelEdit), "20");
    EXPECT_EQ(Text(dlg, I::DelayEdit), "0.5");
    EXPECT_EQ(Text(dlg, I::HoldEdit), "30");
    EXPECT_EQ(Text(dlg, I::LocEdit), "0");
    // The location can be changed only through the Loc buttons, which know its limits.
    EXPECT_TRUE(dlg.Item<QLineEdit>(I::LocEdit)->isReadOnly());
    EXPECT_TRUE(dlg.Item<QCheckBox>(I::EraseCheck)->isChecked());
    auto *rates = dlg.Item<QComboBox>(I::RateList);
    ASSERT_EQ(rates->count(), 20);
    EXPECT_EQ(rates->itemText(0), "100.0 S");
    // 10000000 ns * 50 samples is 500 ms per division.
    EXPECT_EQ(rates->itemText(7), "500.0 mS");
    EXPECT_EQ(rates->itemText(19), " 50.0 uS");
    EXPECT_EQ(rates->currentIndex(), 12);
    EXPECT_EQ(dlg.Item<QComboBox>(I::TrigModeList)->currentText(), "Rising Edge");
    EXPECT_EQ(dlg.Item<QComboBox>(I::TrigSourceList)->currentText(), "EXT");
}

TEST_F(SweepSetupTest, RateListFollowsTheEnabledChannels)
{
    // With both channels on (mask 3) the factor applies and the first rate doubles from 100 s to
    // 200 s. With either channel alone the multiplier is 1.
    hardwareSelection().dualChannelFactor = 2;
    const std::vector<std::pair<uint16_t, const char *>> cases = {{3, "200.0 S"}, {1, "100.0 S"},
                                                                  {2, "100.0 S"}};
    for (const auto &[mask, first] : cases) {
        // The mask must be set before the dialog opens, because opening is what recomputes the
        // multiplier and fills the list.
        settingsState().channelEnableMask = mask;
        SweepSetupDialog dlg;
        OpenFilled(dlg);
        EXPECT_EQ(dlg.Item<QComboBox>(I::RateList)->itemText(0), first) << mask;
        EXPECT_EQ(settingsState().rateMultiplier, mask == 3 ? 2 : 1);
    }
}

TEST_F(SweepSetupTest, OkChecksTheFieldsInOrderWithTheirBounds)
{
    struct Case {
        const char *length, *level, *delay, *hold;
        const char *message; // nullptr: accepted
        int focusId;
    };
    // The fields are checked in the order length, level, delay, hold. The first two rows sit on
    // the bounds; each later row breaks one field, except the last, which breaks two. The longest
    // delay of 13.1 s is 52400 counts of 0.00025 s, and the longest hold of 65530 still fits an
    // unsigned 16-bit value.
    const std::vector<Case> cases = {
        {"32767", "-100", "13.1", "65530", nullptr, 0},
        {"500", "100", "0", "0", nullptr, 0},
        {"499", "0", "0", "0", "Please enter an integer between 500 and 32767.", I::LengthEdit},
        // Integers beyond what the field's type holds still get the range message.
        {"32768", "0", "0", "0", "Please enter an integer between 500 and 32767.", I::LengthEdit},
        {"99999999999", "0", "0", "0", "Please enter an integer between 500 and 32767.", I::LengthEdit},
        {"", "0", "0", "0", "Please enter an integer.", I::LengthEdit},
        {"5e2", "0", "0", "0", "Please enter an integer.", I::LengthEdit},
        {"500", "-40000", "0", "0", "Please enter an integer between -100 and 100.", I::TrigLevelEdit},
        {"500", "101", "0", "0", "Please enter an integer between -100 and 100.", I::TrigLevelEdit},
        {"500", "0", "13.2", "0", "Please enter a number between 0 and 13.1.", I::DelayEdit},
        {"500", "0", "-1", "0", "Please enter a number between 0 and 13.1.", I::DelayEdit},
        {"500", "0", "1s", "0", "Please enter a number.", I::DelayEdit},
        {"500", "0", "0", "65531", "Please enter an integer between 0 and 65530.", I::HoldEdit},
        {"500", "0", "0", "-1", "Please enter an integer between 0 and 65530.", I::HoldEdit},
        {"500", "0", "0", "65536", "Please enter an integer between 0 and 65530.", I::HoldEdit},
        // Two bad fields: only the first in the order is reported.
        {"499", "0", "99", "0", "Please enter an integer between 500 and 32767.", I::LengthEdit},
    };
    for (const Case &c : cases) {
        boxes.records.clear();
        SweepSetupDialog dlg;
        OpenFilled(dlg);
        SetEdit(dlg, I::LengthEdit, c.length);
        SetEdit(dlg, I::TrigLevelEdit, c.level);
        SetEdit(dlg, I::DelayEdit, c.delay);
        SetEdit(dlg, I::HoldEdit, c.hold);
        Press(dlg, IDOK);
        if (!c.message) {
            EXPECT_EQ(dlg.ResultCode(), IDOK) << c.length;
            EXPECT_TRUE(boxes.records.empty());
            EXPECT_EQ(dlg.values.sweepLength, std::stoi(c.length));
            EXPECT_FLOAT_EQ(dlg.values.delaySeconds, std::stof(c.delay));
            EXPECT_EQ(dlg.values.holdTime, std::stoi(c.hold));
            continue;
        }
        EXPECT_EQ(dlg.ResultCode(), 0) << c.message;
        // Exactly one box, even with two bad fields: checking stops at the first.
        ASSERT_EQ(boxes.records.size(), 1u) << c.message;
        EXPECT_EQ(boxes.records[0].text, c.message);
        EXPECT_EQ(dlg.focusWidget(), dlg.GetDlgItem(c.focusId)) << c.message;
    }
}

TEST_F(SweepSetupTest, LocButtonsStayWithinTheDocumentsStoredSweepLength)
{
    struct Case {
        int16_t storedLength;
        int16_t start;
        std::vector<int> presses;
        int16_t end;
    };
    // LocRight moves by 1 up to length / 50 - 10: for 1000 the limit is 10, so three presses from
    // 8 give 9, 10, 10. LocFastRight moves by 10, and only from below length / 50 - 20: for 2000
    // that is 20, so 19 goes to 29 and 20 stays. To the left, LocFastLeft needs at least 10 (9
    // stays, 10 goes to 0) and LocLeft stops at 0.
    const std::vector<Case> cases = {
        {500, 0, {I::LocRight, I::LocRight, I::LocFastRight}, 0},
        {1000, 8, {I::LocRight, I::LocRight, I::LocRight}, 10},
        {1000, 0, {I::LocFastRight}, 0},
        {2000, 19, {I::LocFastRight}, 29},
        {2000, 20, {I::LocFastRight}, 20}, // its limit is 2000 / 50 - 20
        {2000, 29, {I::LocRight, I::LocRight}, 30},
        {1000, 9, {I::LocFastLeft}, 9},
        {1000, 10, {I::LocFastLeft}, 0},
        {1000, 1, {I::LocLeft, I::LocLeft}, 0},
    };
    for (const Case &c : cases) {
        // The buttons take their limits from the current document, here live, and not from the
        // dialog's values.
        live.sweepSettings.sweepLength = c.storedLength;
        SweepSetupDialog dlg;
        OpenFilled(dlg);
        // Changed after opening, so the location field goes on showing 0 until a button moves the
        // value.
        dlg.values.displayLoc = c.start;
        SetEdit(dlg, I::LengthEdit, "32000"); // the edited length does not count
        for (int id : c.presses)
            Press(dlg, id);
        EXPECT_EQ(dlg.values.displayLoc, c.end) << c.storedLength << " from " << c.start;
        // Without a move the field still has its text from opening; starting at 9, for example, it
        // reads 0.
        if (c.start != c.end) {
            EXPECT_EQ(Text(dlg, I::LocEdit), QString::number(c.end));
        }
    }
}

TEST_F(SweepSetupTest, SingleSweepAndRunPauseActAtOnceEvenWhenCancelled)
{
    // Single Sweep loads this into the hold counter, checked as 7 below.
    live.sweepSettings.holdTime = 7;
    WhenOpen([](CDialog &d) {
        Press(d, I::SingleSweepButton);
        // Checked while the dialog is still open, which shows that the button does not wait for
        // OK.
        EXPECT_EQ(sweepCycle().holdMask, HOLD_TIMED);
        EXPECT_EQ(sweepCycle().holdCounter, 7);
        Press(d, I::RunPauseButton); // from the timed state: every hold bit cleared
        EXPECT_EQ(sweepCycle().holdMask, 0);
        // With no hold bit left, the same button now pauses, and Cancel does not take that back.
        Press(d, I::RunPauseButton);
        Press(d, IDCANCEL);
    });
    OnSweepSetup(nullptr);
    EXPECT_EQ(sweepCycle().holdMask, HOLD_PAUSED);
    EXPECT_TRUE(driverCalls().empty());
}

TEST_F(SweepSetupTest, CancelTakesNothing)
{
    WhenOpen([](CDialog &d) {
        SetEdit(d, I::LengthEdit, "2000");
        Pick(d, I::RateList, 3);
        Press(d, I::LocRight);
        Press(d, IDCANCEL);
    });
    OnSweepSetup(nullptr);
    // 500 and 12 are the values of a new document.
    EXPECT_EQ(live.sweepSettings.sweepLength, 500);
    EXPECT_EQ(live.sweepSettings.rateIndex, 12);
    EXPECT_TRUE(driverCalls().empty());
}

TEST_F(SweepSetupTest, LiveDocumentTakesEveryChangedValueInTheApplyOrder)
{
    // Gives LocFastRight room to move: 2000 / 50 - 20 is 20, so from 0 it reaches 10. At the
    // initial length of 500 it would stay at 0.
    live.sweepSettings.sweepLength = 2000;
    WhenOpen([](CDialog &d) {
        EXPECT_EQ(d.Item<QLineEdit>(I::DelayEdit)->text(), "0");
        Press(d, I::EraseCheck); // on by default: now off
        SetEdit(d, I::DelayEdit, "0.5");
        Pick(d, I::RateList, 15);
        SetEdit(d, I::HoldEdit, "250");
        Pick(d, I::TrigModeList, 2);
        Pick(d, I::TrigSourceList, 1);
        SetEdit(d, I::TrigLevelEdit, "-40");
        Press(d, I::LocFastRight);
        SetEdit(d, I::LengthEdit, "3000");
        Press(d, IDOK);
    });
    OnSweepSetup(nullptr);
    const SweepSettings &sw = live.sweepSettings;
    // This flag is kept in sweepCycle(), not among the document's sweep settings.
    EXPECT_EQ(sweepCycle().eraseEachSweep, 0);
    EXPECT_FLOAT_EQ(sw.delaySeconds, 0.5f);
    // 0.5 s / 0.00025 s per count is 2000.
    EXPECT_EQ(sw.delayCount, 2000);
    EXPECT_EQ(sw.rateIndex, 15);
    EXPECT_EQ(sw.holdTime, 250);
    EXPECT_EQ(sw.trigMode, 2);
    EXPECT_EQ(sw.trigSource, 1);
    EXPECT_EQ(sw.trigLevel, -40);
    EXPECT_EQ(sw.displayLoc, 10);
    EXPECT_EQ(sw.sweepLength, 3000);
    // Mode, source and level are applied one after the other, and each sends the whole trigger
    // setting (mode, level, source) as it then stands. That makes three SET_TRIG calls, the first
    // two still with the old level 0. The sample count goes last.
    const std::vector<std::string> expected = {"SET_SWEEP(15)", "SET_TRIG(2,0,0)",
                                               "SET_TRIG(2,0,1)", "SET_TRIG(2,-40,1)",
                                               "SET_COUNT(3000)"};
    EXPECT_EQ(driverCalls(), expected);
}

TEST_F(SweepSetupTest, OkWithTheDelayUntouchedKeepsTheAdaptersDelayCount)
{
    // Delays whose shown text has fewer digits than the value: re-reading that text would
    // give a count one lower on every OK.
    for (uint16_t count : {4002, 52398, 2000}) {
        SetSweepDelay(static_cast<float>(count) * 0.00025f, live.sweepSettings);
        // Makes sure the count survives the conversion to seconds and back, so that a difference
        // further down can only come from the dialog.
        ASSERT_EQ(live.sweepSettings.delayCount, count);
        WhenOpen([](CDialog &d) { Press(d, IDOK); });
        OnSweepSetup(nullptr);
        EXPECT_EQ(live.sweepSettings.delayCount, count);
    }
}

TEST_F(SweepSetupTest, DocumentNotLiveTakesOnlyTheLocationAndItsViewsMove)
{
    documentState().currentDocument = &other;
    // Room for both LocRight presses comes from this document's length, up to 2000 / 50 - 10 = 30.
    // The live document's 500 would allow none.
    other.sweepSettings.sweepLength = 2000;
    WhenOpen([](CDialog &d) {
        Pick(d, I::RateList, 3);
        SetEdit(d, I::LengthEdit, "4000");
        Press(d, I::LocRight);
        Press(d, I::LocRight);
        Press(d, IDOK);
    });
    OnSweepSetup(nullptr);
    EXPECT_EQ(other.sweepSettings.displayLoc, 2);
    EXPECT_EQ(other.sweepSettings.rateIndex, 12);
    EXPECT_EQ(other.sweepSettings.sweepLength, 2000);
    EXPECT_TRUE(driverCalls().empty());
    // back() on an empty vector is undefined, so the test has to stop here if no hint came.
    ASSERT_FALSE(otherViews.hints.empty());
    EXPECT_EQ(otherViews.hints.back(), HINT_LOCATION);
    // Views of the live document must not be told about a change in another one.
    EXPECT_TRUE(liveViews.hints.empty());
}

namespace {

// Accepts any number of samples by returning it unchanged.
int16_t FakePreTrigger(int16_t samples)
{
    return samples;
}

} // namespace

TEST_F(SweepSetupTest, ABuildThatCapturesBeforeTheTriggerTakesDelaysDownToTheSweepsDuration)
{
    // RecordingDriver does not set this entry. With it in place the lower bound of the delay drops
    // from 0 to minus the duration of the sweep.
    driverApi().SET_PRETRIG = FakePreTrigger;
    const double interval = RateIntervalNs(12) * 1e-9;
    ASSERT_GT(interval, 0.0);
    // With 200000 ns per sample this is 0.2 s, so -0.2 and -0.1 are accepted, -0.202 is refused,
    // and the upper bound of 13.1 still holds.
    const double duration = 1000 * interval; // the sweep length OpenFilled gives
    struct Case {
        double delay;
        bool accepted;
    } cases[] = {{-duration, true}, {-duration / 2, true}, {-duration * 1.01, false}, {13.1, true}};
    for (const Case &c : cases) {
        boxes.records.clear();
        SweepSetupDialog dlg;
        OpenFilled(dlg);
        // Nine significant digits are enough to bring a float back exactly, so the delay right on
        // the bound is not pushed past it by its own text.
        SetEdit(dlg, I::DelayEdit, QString::number(c.delay, 'g', 9).toStdString().c_str());
        Press(dlg, IDOK);
        EXPECT_EQ(dlg.ResultCode() == IDOK, c.accepted) << c.delay;
        if (!c.accepted) {
            ASSERT_EQ(boxes.records.size(), 1u);
            // Only the start is compared, up to the minus sign, because the number after it
            // depends on the sweep duration.
            EXPECT_TRUE(boxes.records[0].text.startsWith(QStringLiteral("Please enter a number between -")))
                << boxes.records[0].text.toStdString();
        }
    }
    driverApi().SET_PRETRIG = nullptr;
}
