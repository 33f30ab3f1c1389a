// SPDX-License-Identifier: GPL-3.0-or-later
// Auto on the window program with the simulated build, whose EXT input never triggers: a
// trace comes and the sweep-state pane reads Auto; without Auto the message pane says the
// sweep waits. The switch is kept in the user's settings.
#include <QSettings>

#include "app_fixture.h"
#include "dialogs/setswp.h"

namespace {

int64_t fakeNow = 0;

class AutoTriggerTest : public AppTest {
protected:
    void TriggerOnExt()
    {
        SweepSetupValues v = SweepSetupFill(*Live());
        v.trigMode = 1;
        v.trigSource = 2;
        v.holdTime = 0;
        v.autoTrigger = autoOn;
        SweepSetupApply(v);
    }
    int autoOn = 1;
};

TEST_F(AutoTriggerTest, ExtOnTheSimulatedBuildGivesATraceThatReadsAuto)
{
    TriggerOnExt();
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(Live()->samplesRead[0], Live()->sweepSettings.sweepLength);
    EXPECT_EQ(frame->PaneText(1).trimmed(), QStringLiteral("Auto"));
    ASSERT_TRUE(RunUntilSweepComplete()); // and on: each sweep completes by Auto
    EXPECT_EQ(frame->PaneText(1).trimmed(), QStringLiteral("Auto"));

    // A trigger that comes (CH 2's square) ends it.
    SweepSetupValues v = SweepSetupFill(*Live());
    v.trigSource = 1;
    SweepSetupApply(v);
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_NE(frame->PaneText(1).trimmed(), QStringLiteral("Auto"));
}

TEST_F(AutoTriggerTest, WithoutAutoTheMessagePaneSaysTheSweepWaits)
{
    sweepCallOuts().nowMs = [] { return fakeNow; };
    fakeNow = 0;
    autoOn = 0;
    TriggerOnExt();
    for (int i = 0; i < 5; ++i) {
        frame->OnTimer(1);
        fakeNow += 400;
    }
    EXPECT_EQ(Live()->samplesRead[0], 0);
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Waiting for trigger"));
    EXPECT_EQ(frame->PaneText(1).trimmed(), QStringLiteral("TrgSWP"));
    sweepCallOuts().nowMs = nullptr;
}

TEST_F(AutoTriggerTest, TheSwitchIsKeptInTheUsersSettingsAndIsOnAtFirst)
{
    QSettings().remove(QString::fromLatin1(kAutoTriggerKey));
    LoadAutoTriggerSetting();
    EXPECT_EQ(sweepCycle().autoTrigger, 1);
    sweepCycle().autoTrigger = 0;
    SaveAutoTriggerSetting();
    sweepCycle().autoTrigger = 1;
    LoadAutoTriggerSetting();
    EXPECT_EQ(sweepCycle().autoTrigger, 0);
    QSettings().remove(QString::fromLatin1(kAutoTriggerKey));
}

} // namespace
