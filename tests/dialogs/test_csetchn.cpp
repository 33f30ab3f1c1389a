// SPDX-License-Identifier: GPL-3.0-or-later
// The channel setup dialog: opening, validation, radio groups, and the Channel 1 / 2
// commands on the live document and on one that is not live.
#include "dialog_fixture.h"

#include "dialogs/csetchn.h"
#include "resources/dlg_csetchn.h"

#include <QRadioButton>

namespace I = ChannelSetupIds;

namespace {

// Drives the channel setup dialog in two ways. OpenFilled shows it without a modal loop, so a test
// can press buttons and read dlg.values directly; the command tests install a WhenOpen hook first
// and then call OnChannelSetup, which runs the hook inside the open dialog. Those tests afterwards
// compare the document's settings with the recorded driver calls. The command counts channels from
// 0 while the dialog shows them from 1, so OnChannelSetup(1, ...) opens channel "2".
class ChannelSetupTest : public DialogTest {
protected:
    // Opens the dialog non-modally with channel 2's usual values.
    void OpenFilled(ChannelSetupDialog &dlg)
    {
        // The values have to be in place before Open, which fills the controls from them.
        dlg.channelNumber = 2;
        dlg.values.vertPos = -30;
        dlg.values.offsetVolts = 1.5f;
        // Coupling 1 checks the DC button, mode 2 the Invert button, and probe index 3 selects
        // X100.
        dlg.values.coupling = 1;
        dlg.values.channelMode = 2;
        dlg.values.probeIndex = 3;
        dlg.values.rangeIndex = 5;
        dlg.Open();
    }
    static bool Checked(CDialog &d, int id) { return d.Item<QRadioButton>(id)->isChecked(); }
};

} // namespace

TEST_F(ChannelSetupTest, OpeningShowsTheValuesAndRefillsTheRangeList)
{
    ChannelSetupDialog dlg;
    OpenFilled(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Channel Setup");
    EXPECT_EQ(dlg.Item<QLineEdit>(I::ChannelEdit)->text(), "2");
    EXPECT_FALSE(dlg.Item<QLineEdit>(I::ChannelEdit)->isEnabled());
    EXPECT_EQ(dlg.Item<QLineEdit>(I::VertPosEdit)->text(), "-30");
    EXPECT_EQ(dlg.Item<QLineEdit>(I::OffsetEdit)->text(), "1.5");
    EXPECT_TRUE(Checked(dlg, I::DcRadio));
    EXPECT_FALSE(Checked(dlg, I::AcRadio));
    EXPECT_TRUE(Checked(dlg, I::InvertRadio));
    auto *ranges = dlg.Item<QComboBox>(I::RangeList);
    // Texts are padded on the left to one width. The fifth range is 1500 mV and reads 1 V, as the
    // fraction of a volt is not shown.
    const QStringList expected = {"   30 V FS", "   15 V FS", "    6 V FS",  "    3 V FS",
                                  "    1 V FS", "  600 mV FS", "  300 mV FS", "  150 mV FS"};
    // Stops here on a different count, since the loop would otherwise index past the expected
    // texts.
    ASSERT_EQ(ranges->count(), expected.size());
    for (int i = 0; i < ranges->count(); ++i)
        EXPECT_EQ(ranges->itemText(i), expected[i]);
    EXPECT_EQ(ranges->currentIndex(), 5);
    auto *probes = dlg.Item<QComboBox>(I::ProbeList);
    EXPECT_EQ(probes->count(), 6);
    EXPECT_EQ(probes->currentText(), "X100");
}

TEST_F(ChannelSetupTest, OkAcceptsTheLimitsAndRefusesBeyondWithTheRangeMessage)
{
    struct Case {
        const char *vertPos;
        const char *offset;
        const char *message; // nullptr: accepted
        int focusId;
    };
    // The limits themselves are accepted. 40000 does not fit 16 bits but is still an integer, so
    // it gets the range message, while "1.5" and "volts" get the message about the kind of value.
    const std::vector<Case> cases = {
        {"-100", "100000", nullptr, 0},
        {"100", "-100000", nullptr, 0},
        {"101", "0", "Please enter an integer between -100 and 100.", I::VertPosEdit},
        {"-101", "0", "Please enter an integer between -100 and 100.", I::VertPosEdit},
        {"40000", "0", "Please enter an integer between -100 and 100.", I::VertPosEdit},
        {"1.5", "0", "Please enter an integer.", I::VertPosEdit},
        {"0", "100001", "Please enter a number between -100000 and 100000.", I::OffsetEdit},
        {"0", "volts", "Please enter a number.", I::OffsetEdit},
    };
    for (const Case &c : cases) {
        // The recorder keeps its entries for the whole test, so without this the count of one box
        // below would include earlier cases.
        boxes.records.clear();
        ChannelSetupDialog dlg;
        OpenFilled(dlg);
        SetEdit(dlg, I::VertPosEdit, c.vertPos);
        SetEdit(dlg, I::OffsetEdit, c.offset);
        Press(dlg, IDOK);
        if (!c.message) {
            EXPECT_EQ(dlg.ResultCode(), IDOK) << c.vertPos << " " << c.offset;
            EXPECT_TRUE(boxes.records.empty());
            EXPECT_EQ(dlg.values.vertPos, std::stoi(c.vertPos));
            EXPECT_FLOAT_EQ(dlg.values.offsetVolts, std::stof(c.offset));
            continue;
        }
        EXPECT_EQ(dlg.ResultCode(), 0) << c.message; // stays open
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text, c.message);
        // focusWidget() gives the child that last took the focus within the dialog, even when its
        // window is not the active one.
        EXPECT_EQ(dlg.focusWidget(), dlg.GetDlgItem(c.focusId)) << c.message;
    }
}

TEST_F(ChannelSetupTest, RadioButtonsStoreTheirValueAtOnceWithinTheirGroup)
{
    ChannelSetupDialog dlg;
    OpenFilled(dlg);
    // Each entry holds the coupling and mode expected after its click, and the clicks add up. From
    // coupling 1 and mode 2, AC gives 0 and 2, then Off gives 0 and 0; the final DC changes the
    // coupling to 1 and leaves mode 3 alone.
    const std::vector<std::pair<int, std::pair<int16_t, int16_t>>> clicks = {
        {I::AcRadio, {0, 2}},  {I::OffRadio, {0, 0}}, {I::OnRadio, {0, 1}},
        {I::AddRadio, {0, 3}}, {I::DcRadio, {1, 3}},
    };
    for (const auto &[id, values] : clicks) {
        Press(dlg, id);
        // OK has not been pressed: a click alone changes the value.
        EXPECT_EQ(dlg.values.coupling, values.first) << id;
        EXPECT_EQ(dlg.values.channelMode, values.second) << id;
    }
    EXPECT_TRUE(Checked(dlg, I::DcRadio) && Checked(dlg, I::AddRadio));
    EXPECT_FALSE(Checked(dlg, I::AcRadio) || Checked(dlg, I::OnRadio) || Checked(dlg, I::InvertRadio));
}

TEST_F(ChannelSetupTest, CancelAfterInvertLeavesTheChannelUnchanged)
{
    // Invert changes the dialog's own values at the click, so this shows that they are a copy
    // which Cancel discards. The document keeps its initial mode 1 and position 0.
    WhenOpen([](CDialog &d) {
        Press(d, I::InvertRadio);
        SetEdit(d, I::VertPosEdit, "40");
        Press(d, IDCANCEL);
    });
    OnChannelSetup(1, nullptr);
    EXPECT_EQ(live.channelSettings[1].channelMode, 1);
    EXPECT_EQ(live.channelSettings[1].vertPos, 0);
    EXPECT_TRUE(driverCalls().empty());
}

TEST_F(ChannelSetupTest, ChannelTwoOffOnTheLiveDocumentClearsItsBitErasesAndRefillsRates)
{
    WhenOpen([](CDialog &d) {
        EXPECT_EQ(d.Item<QLineEdit>(I::ChannelEdit)->text(), "2");
        Press(d, I::OffRadio);
        Press(d, IDOK);
    });
    OnChannelSetup(1, nullptr);
    // Both channels start enabled as mask 3; clearing bit 1 for the second leaves 1. Nothing else
    // was changed, so no other call is made.
    EXPECT_EQ(driverCalls(), std::vector<std::string>{"SET_CHANS(1)"});
    EXPECT_EQ(live.channelSettings[1].channelMode, 0);
    EXPECT_EQ(sweepCycle().erasePending, 1);
    // The rate texts depend on how many channels are enabled, so switching one off fills the bar's
    // list again, once.
    EXPECT_EQ(frame.rateList.resets, 1);
    EXPECT_EQ(frame.rateList.entries.size(), 20u);
}

TEST_F(ChannelSetupTest, LiveDocumentTakesEveryChangedValueInTheApplyOrder)
{
    // Every field is moved off its initial value, so each one has something to apply.
    WhenOpen([](CDialog &d) {
        SetEdit(d, I::VertPosEdit, "25");
        SetEdit(d, I::OffsetEdit, "-2.5");
        Press(d, I::DcRadio);
        Press(d, I::InvertRadio);
        Pick(d, I::RangeList, 6);
        Pick(d, I::ProbeList, 1);
        Press(d, IDOK);
    });
    OnChannelSetup(0, nullptr);
    const ChannelSettings &ch = live.channelSettings[0];
    EXPECT_EQ(ch.vertPos, 25);
    EXPECT_FLOAT_EQ(ch.offsetVolts, -2.5f);
    EXPECT_EQ(ch.coupling, 1);
    EXPECT_EQ(ch.channelMode, 2);
    EXPECT_EQ(ch.rangeIndex, 6);
    EXPECT_EQ(ch.probeIndex, 1);
    // Coupling goes out first, then the channel mask, then the range. The mask stays 3 because an
    // inverted channel is still enabled. Position, offset and probe factor are stored without a
    // recorded call.
    const std::vector<std::string> expected = {"SET_ACDC(0,1)", "SET_CHANS(3)", "SET_VPORT(0,6)"};
    EXPECT_EQ(driverCalls(), expected);
    EXPECT_EQ(live.channelSettings[1].vertPos, 0); // the other channel is untouched
}

TEST_F(ChannelSetupTest, DocumentNotLiveTakesOnlyTheVerticalPosition)
{
    // The command works on the current document, so this alone directs it to the one that is not
    // live.
    documentState().currentDocument = &other;
    WhenOpen([](CDialog &d) {
        SetEdit(d, I::VertPosEdit, "-60");
        SetEdit(d, I::OffsetEdit, "3");
        Press(d, I::DcRadio);
        Pick(d, I::RangeList, 2);
        Pick(d, I::ProbeList, 4);
        Press(d, IDOK);
    });
    OnChannelSetup(1, nullptr);
    const ChannelSettings &ch = other.channelSettings[1];
    EXPECT_EQ(ch.vertPos, -60);
    // The offset and the fields below it still have their initial values although OK was pressed
    // with others entered.
    EXPECT_FLOAT_EQ(ch.offsetVolts, 0.0f);
    EXPECT_EQ(ch.coupling, 0);
    EXPECT_EQ(ch.rangeIndex, 0);
    EXPECT_EQ(ch.probeIndex, 0);
    EXPECT_TRUE(driverCalls().empty());
    EXPECT_EQ(live.channelSettings[1].vertPos, 0);
}

TEST_F(ChannelSetupTest, NoCurrentDocumentOpensNothing)
{
    documentState().currentDocument = nullptr;
    // Set only from inside an open dialog, so it stays false if the command returns without one.
    bool opened = false;
    WhenOpen([&](CDialog &) { opened = true; });
    OnChannelSetup(0, nullptr);
    EXPECT_FALSE(opened);
}

TEST_F(ChannelSetupTest, AnEmptyRangeListKeepsTheRangeTheDialogWasGiven)
{
    // With an empty list the combo box has the current index -1. OK must not store that, so the
    // range stays at the 5 given by OpenFilled.
    hardwareSelection().driverConfig = nullptr; // no range texts to show
    ChannelSetupDialog dlg;
    OpenFilled(dlg);
    EXPECT_EQ(dlg.Item<QComboBox>(I::RangeList)->count(), 0);
    Press(dlg, IDOK);
    EXPECT_EQ(dlg.ResultCode(), IDOK);
    EXPECT_EQ(dlg.values.rangeIndex, 5);
}
