// SPDX-License-Identifier: GPL-3.0-or-later
// The menu commands of the running program, chosen from its menu: the setup dialogs act on
// the live document and reach the driver, the spectrum commands open and set up spectrum
// windows (also on a document read from a log file), Copy Text fills the clipboard.
#include "app_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>

#include "platform/clipboard.h"
#include "platform/dlgtemplate.h"
#include "platform/mdichild.h"
#include "resources/dlg_csetchn.h"
#include "resources/dlg_setswp.h"
#include "resources/dlg_spsetup.h"
#include "resources/dlg_swpvw.h"
#include "spectrum/wspecvw.h"

namespace {

// Driver calls made while a test runs, forwarded to the simulated driver.
std::vector<std::string> &Calls()
{
    // One list serves the whole process and outlives each test, so SetUp has to empty it. The
    // driver hooks capture nothing and reach the list through this function.
    static std::vector<std::string> calls;
    return calls;
}

DriverApi &Original()
{
    // Holds the driver table as it was before the hooks went in: the hooks forward through it and
    // TearDown puts it back.
    static DriverApi api;
    return api;
}

// Hooks and expectations both build their text here, so a recorded call can be found by plain
// string comparison. A comma goes before each argument but the first: SET_TRIG with 2, 25, 0 gives
// "SET_TRIG(2,25,0)".
std::string Call(const char *name, std::initializer_list<int> args)
{
    std::string text = std::string(name) + "(";
    for (auto it = args.begin(); it != args.end(); ++it)
        text += (it == args.begin() ? "" : ",") + std::to_string(*it);
    return text + ")";
}

// Runs menu commands with three driver entries recorded and modal dialogs answered by code. A test
// first hands Answer the steps for the dialog, then calls Choose, which triggers the menu action;
// the expectations then look at the document, the recorded calls and the ids in dialogs.
class MenuTest : public AppTest {
protected:
    void SetUp() override
    {
        // The base set-up comes before the hooks, so driver calls made during it are not recorded.
        AppTest::SetUp();
        Calls().clear();
        DriverApi &api = driverApi();
        // The copy must be taken before any entry is replaced; taken later, a hook would forward
        // to itself without end.
        Original() = api;
        api.SET_VPORT = [](int16_t c, int16_t r) {
            Calls().push_back(Call("SET_VPORT", {c, r}));
            return Original().SET_VPORT(c, r);
        };
        api.SET_COUNT = [](int16_t n) {
            Calls().push_back(Call("SET_COUNT", {n}));
            return Original().SET_COUNT(n);
        };
        api.SET_TRIG = [](int16_t m, int16_t l, int16_t s) {
            Calls().push_back(Call("SET_TRIG", {m, l, s}));
            return Original().SET_TRIG(m, l, s);
        };
    }
    void TearDown() override
    {
        // The hook holds this and, in some tests, references to locals of the test body, so it
        // must not outlive the test. The driver table is restored before the base tear-down, whose
        // driver calls then bypass the recorder.
        CDialog::SetModalHook({});
        driverApi() = Original();
        AppTest::TearDown();
    }

    // Matches the whole text, arguments included, and says only that the call came at least once
    // since the list was last cleared.
    bool Called(const std::string &call) const
    {
        return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
    }

    // Chooses menu entry `id` as the user does; false when the menu has no such entry.
    bool Choose(int id)
    {
        QAction *action = frame->FindMenuAction(id);
        if (!action)
            return false;
        // Refreshes the enabled state first, as opening the menu would; otherwise the test below
        // could read a stale state. A disabled entry gives false just like a missing one.
        if (QMenu *menu = qobject_cast<QMenu *>(action->parent()))
            frame->UpdateMenuState(menu);
        if (!action->isEnabled())
            return false;
        action->trigger();
        QCoreApplication::processEvents();
        return true;
    }

    // Answers the next modal dialog with `drive` (which ends it, or it is cancelled) and
    // records the template it was built from.
    void Answer(std::function<void(CDialog &)> drive)
    {
        // The steps are copied into the hook because they run later, when Choose opens the dialog
        // and Answer has long returned.
        CDialog::SetModalHook([this, drive](CDialog &d) {
            dialogs.push_back(d.Controls().Template().id);
            drive(d);
        });
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the failure is
    // recorded and the dialog steps go on.
    static void Pick(CDialog &d, int id, int index, bool closeUp)
    {
        auto *list = d.Item<DropDownList>(id);
        ASSERT_NE(list, nullptr) << id;
        list->setCurrentIndex(index);
        // Setting the index from code closes no popup, so the close-up handler is called by hand
        // for lists whose choice takes effect there.
        if (closeUp && list->onCloseUp)
            list->onCloseUp();
    }

    static void Type(CDialog &d, int id, const char *text)
    {
        auto *edit = d.Item<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromUtf8(text));
    }

    // Null when no window is active or when the active one shows another kind of view, so a
    // non-null result also proves that the spectrum window is in front.
    CWspecView *ActiveSpectrumView() const
    {
        CMDIChildWnd *active = frame->MDIGetActive();
        return active ? dynamic_cast<CWspecView *>(active->GetActiveView()) : nullptr;
    }

    // Template ids in the order the dialogs opened. Each test gets a new fixture object, so the
    // list starts empty.
    std::vector<int> dialogs;
};

} // namespace

TEST_F(MenuTest, ChannelSetupChangesTheChosenChannelOfTheLiveDocumentAndTheAdapter)
{
    struct Case {
        int command;
        int channel;
    };
    for (const Case c : {Case{ID_SETUP_CHANNEL1, 0}, Case{ID_SETUP_CHANNEL2, 1}}) {
        CTraxisDoc *live = Live();
        // A copy, not a reference: it keeps the other channel's values from before the dialog for
        // the comparison afterwards.
        const ChannelSettings before = live->channelSettings[1 - c.channel];
        // Two steps on, wrapped to 0..7, always differs from the present range, so the check
        // cannot pass on an unchanged setting: 3 becomes 5, 7 becomes 1.
        const int16_t range = static_cast<int16_t>((live->channelSettings[c.channel].rangeIndex + 2) % 8);
        QString shownChannel;
        Calls().clear();
        Answer([&](CDialog &d) {
            shownChannel = d.Item<QLineEdit>(ChannelSetupIds::ChannelEdit)->text();
            Pick(d, ChannelSetupIds::RangeList, range, false);
            Type(d, ChannelSetupIds::VertPosEdit, "-37");
            d.accept();
        });
        ASSERT_TRUE(Choose(c.command));
        // The dialog counts channels from 1, the settings array from 0.
        EXPECT_EQ(shownChannel, QString::number(c.channel + 1));
        const ChannelSettings &after = live->channelSettings[c.channel];
        EXPECT_EQ(after.rangeIndex, range) << c.channel;
        EXPECT_EQ(after.vertPos, -37) << c.channel;
        EXPECT_EQ(live->channelSettings[1 - c.channel].rangeIndex, before.rangeIndex);
        EXPECT_EQ(live->channelSettings[1 - c.channel].vertPos, before.vertPos);
        EXPECT_TRUE(Called(Call("SET_VPORT", {after.channelIndex, range}))) << c.channel;
    }
    EXPECT_EQ(dialogs, (std::vector<int>{ChannelSetupIds::Template, ChannelSetupIds::Template}));
}

TEST_F(MenuTest, SweepSetupChangesLengthAndTriggerOfTheLiveDocumentAndTheAdapter)
{
    Answer([](CDialog &d) {
        Type(d, SweepSetupIds::LengthEdit, "1000");
        Pick(d, SweepSetupIds::TrigModeList, 2, false);
        Type(d, SweepSetupIds::TrigLevelEdit, "25");
        d.accept();
    });
    ASSERT_TRUE(Choose(ID_SETUP_SWEEP));
    const SweepSettings &s = Live()->sweepSettings;
    EXPECT_EQ(s.sweepLength, 1000);
    EXPECT_EQ(s.trigMode, 2);
    EXPECT_EQ(s.trigLevel, 25);
    EXPECT_TRUE(Called(Call("SET_COUNT", {1000})));
    // Only the start of the call is compared, which pins the mode to 2 and leaves level and source
    // open.
    EXPECT_TRUE(std::any_of(Calls().begin(), Calls().end(),
                            [](const std::string &c) { return c.rfind("SET_TRIG(2,", 0) == 0; }));
    // The next sweep runs at the new length.
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(Live()->samplesRead[0], 1000);

    // A refused field keeps the dialog open and changes nothing.
    Answer([](CDialog &d) {
        // One below the 500 named in the message. The refused accept leaves the dialog open, and
        // it ends by being cancelled; Choose still returns true because the entry was triggered.
        // The single box record also shows that the first, valid round raised no message.
        Type(d, SweepSetupIds::LengthEdit, "499");
        d.accept();
    });
    ASSERT_TRUE(Choose(ID_SETUP_SWEEP));
    EXPECT_EQ(Live()->sweepSettings.sweepLength, 1000);
    ASSERT_EQ(boxes->records.size(), 1u);
    EXPECT_TRUE(boxes->records[0].text.contains(QStringLiteral("500")));
}

TEST_F(MenuTest, SweepViewSetsTheExpansionOfTheActiveScopeWindow)
{
    CMDIChildWnd *active = frame->MDIGetActive();
    ASSERT_NE(active, nullptr);
    auto *view = dynamic_cast<CTraxisView *>(active->GetActiveView());
    ASSERT_NE(view, nullptr);
    Answer([](CDialog &d) {
        Pick(d, SweepViewIds::ExpansionList, 3, true); // X10
        d.accept();
    });
    ASSERT_TRUE(Choose(ID_SETUP_SWEEP_VIEW));
    EXPECT_EQ(dialogs, std::vector<int>{SweepViewIds::Template});
    EXPECT_EQ(view->expansion, 10);
}

TEST_F(MenuTest, SpectrumDisplayAndSetupOnTheLiveDocument)
{
    CTraxisDoc *live = Live();
    ASSERT_TRUE(Choose(ID_SPECTRUM_DISPLAY));
    // The scope window it already had and the new spectrum window.
    ASSERT_EQ(docManager().FramesOf(live).size(), 2u);
    CWspecView *spectrum = ActiveSpectrumView();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->GetDocument(), live);
    EXPECT_TRUE(frame->SweepBar()->Control(IDC_SINGLE_SWEEP)->isEnabled());

    Answer([](CDialog &d) {
        Pick(d, SpectrumSetupIds::SizeList, 5, true); // 8192 points
        d.accept();
    });
    ASSERT_TRUE(Choose(ID_SPECTRUM_SETUP));
    EXPECT_EQ(dialogs, std::vector<int>{SpectrumSetupIds::Template});
    // 8192 is 2 to the 13th, hence the exponent. The live sweep is lengthened to 8200 samples so
    // that it can fill those 8192 points, and the driver is told the same count.
    EXPECT_EQ(spectrum->exponentSetting, 13);
    EXPECT_EQ(live->sweepSettings.sweepLength, 8200);
    EXPECT_TRUE(Called(Call("SET_COUNT", {8200})));
}

TEST_F(MenuTest, SpectrumDisplayOnADocumentFromALogFileShowsItsSweepWithTheBarsDisabled)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    logFileState().logBaseName = FilePath(QStringLiteral("menu0000")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    // Stands for the file the user would pick when Log View asks for one.
    promptAnswer = QString::fromStdString(logFileState().logBaseName);
    ASSERT_TRUE(Choose(ID_LOG_VIEW));
    ASSERT_EQ(docManager().Documents().size(), 2u);
    auto *logged = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
    ASSERT_EQ(logged->isLive, 0);

    ASSERT_TRUE(Choose(ID_SPECTRUM_DISPLAY));
    CWspecView *spectrum = ActiveSpectrumView();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->GetDocument(), logged);
    EXPECT_EQ(documentState().currentDocument, logged);
    for (int id : {IDC_SINGLE_SWEEP, IDC_RUN_PAUSE, IDC_SWEEP_RATE, IDC_TRIG_MODE})
        EXPECT_FALSE(frame->SweepBar()->Control(id)->isEnabled()) << id;
    for (int id : {IDC_RANGE_1, IDC_COUPLING_2})
        EXPECT_FALSE(frame->ChannelBar()->Control(id)->isEnabled()) << id;
    EXPECT_TRUE(frame->SweepBar()->Control(IDC_LOC_LEFT)->isEnabled());

    // Its setup offers only the sizes its 500 samples hold and leaves the live document's
    // sweep length alone.
    const int16_t length = Live()->sweepSettings.sweepLength;
    Answer([](CDialog &d) {
        // 500 samples fill 256 points but not 512, so one size remains; 256 is 2 to the 8th, the
        // exponent expected below.
        EXPECT_EQ(d.Item<QComboBox>(SpectrumSetupIds::SizeList)->count(), 1);
        d.Item<QAbstractButton>(SpectrumSetupIds::LogCheck)->click();
        d.accept();
    });
    ASSERT_TRUE(Choose(ID_SPECTRUM_SETUP));
    EXPECT_EQ(spectrum->exponentSetting, 8);
    EXPECT_EQ(spectrum->logFrequency, 1);
    EXPECT_EQ(Live()->sweepSettings.sweepLength, length);
}

TEST_F(MenuTest, CopyTextPutsTheActiveWindowsLinesOnTheClipboard)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    // A known text goes in first, so a copy that writes nothing cannot pass on what an earlier
    // step left there.
    SetClipboardText("nothing yet");
    ASSERT_TRUE(Choose(ID_EDIT_COPY));
    const std::string scope = GetClipboardText();
    // One line of time and both channels per sample of the sweep.
    EXPECT_EQ(std::count(scope.begin(), scope.end(), '\n'), Live()->sweepSettings.sweepLength);
    EXPECT_EQ(scope.rfind("  0.000000,", 0), 0u) << scope.substr(0, 40);

    ASSERT_TRUE(Choose(ID_SPECTRUM_DISPLAY));
    ASSERT_NE(ActiveSpectrumView(), nullptr);
    SetClipboardText("nothing yet");
    ASSERT_TRUE(Choose(ID_EDIT_COPY));
    const std::string spectrum = GetClipboardText();
    EXPECT_NE(spectrum, "nothing yet");
    // Differing from the scope text shows that the command followed the active window to the
    // spectrum view.
    EXPECT_NE(spectrum, scope);
}
