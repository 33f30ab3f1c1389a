// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame on the running program: status panes, the bars' handlers on live and other
// documents, bar enabling, Spectrum Display and closing.
#include "app_fixture.h"

#include <QDir>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>

#include <sys/stat.h>

#include <cstring>

#include "platform/mdichild.h"

namespace {

// Gives a null string if the bar has no such box, so that a comparison fails instead of the test
// crashing.
QString LocBoxText(CMainFrame *frame)
{
    auto *box = frame->SweepBar()->Controls().ControlAs<QLineEdit>(IDC_LOC_BOX);
    return box ? box->text() : QString();
}

// A driver's message export that says `driverSays` once, into the buffer it is given.
std::string driverSays;
uint16_t driverBufferSize = 0;
int16_t SayOnce(char *dest, uint16_t size)
{
    driverBufferSize = size;
    if (dest == nullptr || size == 0)
        return 0;
    const size_t n = std::min<size_t>(driverSays.size(), size - 1u);
    std::memcpy(dest, driverSays.data(), n);
    dest[n] = '\0';
    driverSays.clear();
    return static_cast<int16_t>(n);
}

} // namespace

TEST_F(AppTest, StartUpGivesOneLiveCurrentScopeWindowAndRunsSweeps)
{
    ASSERT_NE(Live(), nullptr);
    EXPECT_EQ(documentState().currentDocument, Live());
    // One document with one window; later tests count from this state.
    EXPECT_EQ(docManager().Documents().size(), 1u);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("TRAXIS Windows Application - Live1"));
    EXPECT_NE(frame->FindMenuAction(ID_OPEN_CFG), nullptr); // menu 3 while a document is open
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Ready"));
    EXPECT_EQ(LocBoxText(frame), QStringLiteral("0"));
    EXPECT_EQ(hardwareSelection().driverConfig != nullptr, true);

    {
        // The first tick arms the first sweep (the simulated adapter may deliver all of it
        // at once at this block-mode rate).
        HintCounter hints(*Live());
        frame->OnTimer(1);
        ASSERT_FALSE(hints.hints.empty());
        // Only the first hint is fixed, because the same tick may also deliver samples and send
        // more.
        EXPECT_EQ(hints.hints.front(), HINT_SWEEP_START);
    }
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(Live()->samplesRead[0], Live()->sweepSettings.sweepLength);
    // The state texts compared in full in these tests are padded with spaces to nine characters,
    // so the trailing spaces belong to the value.
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Hold     "));
    EXPECT_NE(liveMeasurements()[0].rmsVolts, 0.0f); // the test waves were measured
}

TEST_F(AppTest, StatusPaneRedrawsOnlyOnChangeExceptTheCountdown)
{
    const int before = frame->PaneRefreshCount(1);
    frame->SetStatus(STATUS_SWEEP);
    frame->SetStatus(STATUS_SWEEP);
    EXPECT_EQ(frame->PaneRefreshCount(1), before + 1);
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Sweep    "));
    frame->SetStatus(STATUS_TIMED_WAIT);
    frame->SetStatus(STATUS_TIMED_WAIT);
    EXPECT_EQ(frame->PaneRefreshCount(1), before + 3);
    frame->SetStatus(STATUS_STATE_COUNT); // past the last state
    frame->SetStatus(-1);
    EXPECT_EQ(frame->PaneRefreshCount(1), before + 3);
    EXPECT_TRUE(frame->PaneText(1).startsWith(QStringLiteral("SS ")));
}

TEST_F(AppTest, ReadoutPanesTakeAtMostSeventeenCharactersAndIgnoreOtherIndices)
{
    frame->SetReadoutPane(0, "   12.500 mS");
    frame->SetReadoutPane(3, "0123456789abcdefghijkl");
    // Readout index i is shown in pane i + 2. The texts are kept before the two calls with a bad
    // index, which by the same sum would land in panes 6 and 1.
    const QString panes[] = {frame->PaneText(2), frame->PaneText(3), frame->PaneText(4), frame->PaneText(5)};
    frame->SetReadoutPane(4, "nowhere");
    frame->SetReadoutPane(-1, "nowhere");
    EXPECT_EQ(frame->PaneText(2), QStringLiteral("   12.500 mS"));
    // The 22 characters given are cut to the first 17.
    EXPECT_EQ(frame->PaneText(5), QStringLiteral("0123456789abcdefg"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame->PaneText(i + 2), panes[i]);
}

TEST_F(AppTest, LocButtonsStayInsideTheSweep)
{
    struct Case {
        int16_t sweepLength;
        int16_t from;
        int button;
        int16_t to;
    };
    // The plain buttons move by 1 and the fast ones by 10. A step that would pass an end is
    // dropped, not shortened: with 2000 samples the last position is 30, so fast right goes from
    // 20 to 30 but leaves 21 alone, and fast left leaves 9 alone. With 500 samples the only
    // position is 0.
    const Case cases[] = {
        {500, 0, IDC_LOC_RIGHT, 0},        {500, 0, IDC_LOC_LEFT, 0},
        {2000, 29, IDC_LOC_RIGHT, 30},     {2000, 30, IDC_LOC_RIGHT, 30},
        {2000, 20, IDC_LOC_FAST_RIGHT, 30}, {2000, 21, IDC_LOC_FAST_RIGHT, 21},
        {2000, 9, IDC_LOC_FAST_LEFT, 9},   {2000, 10, IDC_LOC_FAST_LEFT, 0},
        {2000, 1, IDC_LOC_LEFT, 0},
    };
    for (const Case &c : cases) {
        // The settings are written straight into the document, before the counter exists, so the
        // one hint counted below comes from the click.
        Live()->sweepSettings.sweepLength = c.sweepLength;
        Live()->sweepSettings.displayLoc = c.from;
        HintCounter hints(*Live());
        Click(frame->SweepBar(), c.button);
        EXPECT_EQ(Live()->sweepSettings.displayLoc, c.to) << c.sweepLength << " from " << c.from;
        EXPECT_EQ(LocBoxText(frame), QString::number(c.to));
        // The hint is sent even when the position stays where it was.
        EXPECT_EQ(hints.Count(HINT_LOCATION), 1);
    }
}

TEST_F(AppTest, TriggerListOnTheLiveWindowArmsATriggeredSweep)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    // A streaming rate, so that the armed sweep is still waiting when the tick ends.
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, 11);
    EXPECT_EQ(Live()->sweepSettings.rateIndex, 11);
    Choose(frame->SweepBar(), IDC_TRIG_MODE, 1);
    EXPECT_EQ(Live()->sweepSettings.trigMode, 1);
    // Made after the lists have been set, so that it counts only what the ticks send.
    HintCounter hints(*Live());
    // The cycle may need some ticks to leave the hold after the last sweep, so up to ten are
    // allowed. Stopping at the first start keeps the count at one.
    for (int i = 0; i < 10 && hints.Count(HINT_SWEEP_START) == 0; ++i)
        frame->OnTimer(1);
    ASSERT_EQ(hints.Count(HINT_SWEEP_START), 1);
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("TrgSWP   "));

    Choose(frame->ChannelBar(), IDC_COUPLING_2, 1);
    // The controls number the channels from 1 and the settings from 0, so the list for channel 2
    // changes entry 1.
    EXPECT_EQ(Live()->channelSettings[1].coupling, 1);
    Choose(frame->ChannelBar(), IDC_RANGE_1, 3);
    EXPECT_EQ(Live()->channelSettings[0].rangeIndex, 3);
}

TEST_F(AppTest, SweepButtonsDriveTheCycle)
{
    Click(frame->SweepBar(), IDC_RUN_PAUSE);
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("PauseSWP "));
    // The button toggles: the first click sets the paused bit and the second clears it, with no
    // other hold bit set either time.
    EXPECT_EQ(sweepCycle().holdMask, HOLD_PAUSED);
    Click(frame->SweepBar(), IDC_RUN_PAUSE);
    EXPECT_EQ(sweepCycle().holdMask, 0);
    Click(frame->SweepBar(), IDC_SINGLE_SWEEP);
    // Only the timed bit is tested, as the mask may hold others as well.
    EXPECT_EQ(sweepCycle().holdMask & HOLD_TIMED, HOLD_TIMED);
    Click(frame->SweepBar(), IDC_ERASE);
    EXPECT_EQ(sweepCycle().erasePending, 1);
    const int16_t logging = sweepCycle().loggingOn;
    // Has to come before the Log click. Single sweep has put the cycle into timed mode, where that
    // button writes a record at once, and the record belongs in the test's directory.
    logFileState().logBaseName = FilePath(QStringLiteral("log00000")).toStdString();
    Click(frame->SweepBar(), IDC_LOG);
    EXPECT_NE(sweepCycle().loggingOn, logging);
}

TEST_F(AppTest, LoggingShowsAndEndsWithTheLiveDocument)
{
    auto *log = frame->SweepBar()->Controls().ControlAs<QAbstractButton>(IDC_LOG);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isChecked());
    EXPECT_TRUE(frame->LoggingPaneText().isEmpty());
    logFileState().logBaseName = FilePath(QStringLiteral("end00000")).toStdString();
    Click(frame->SweepBar(), IDC_LOG);
    ASSERT_EQ(sweepCycle().loggingOn, 1);
    EXPECT_TRUE(log->isChecked()) << "latched while logging";
    EXPECT_EQ(frame->LoggingPaneText(), QStringLiteral("Logging"));
    ASSERT_TRUE(RunUntilSweepComplete());
    const QStringList written = QDir(home.path()).entryList({QStringLiteral("end00000.*")}, QDir::Files);
    ASSERT_FALSE(written.isEmpty());

    // File Close of the live document ends logging; the next File New starts with it off and
    // writes nothing.
    docManager().CloseDocument(Live());
    EXPECT_EQ(sweepCycle().loggingOn, 0);
    EXPECT_FALSE(log->isChecked());
    EXPECT_TRUE(frame->LoggingPaneText().isEmpty());
    ASSERT_NE(docManager().OnFileNew(), nullptr);
    ASSERT_NE(Live(), nullptr);
    ASSERT_TRUE(RunUntilSweepComplete());
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("end00000.*")}, QDir::Files), written);

    // A second click switches it off again.
    Click(frame->SweepBar(), IDC_LOG);
    EXPECT_TRUE(log->isChecked());
    Click(frame->SweepBar(), IDC_LOG);
    EXPECT_EQ(sweepCycle().loggingOn, 0);
    EXPECT_FALSE(log->isChecked());
}

TEST_F(AppTest, ReadoutButtonsChooseTheReadoutChannel)
{
    Click(frame->ChannelBar(), IDC_READOUT_CH2);
    EXPECT_EQ(readoutState().readoutChannel, 1);
    auto *ch1 = frame->ChannelBar()->Controls().ControlAs<QAbstractButton>(IDC_READOUT_CH1);
    // The two buttons work as a pair: choosing one releases the other.
    EXPECT_FALSE(ch1->isChecked());
    Click(frame->ChannelBar(), IDC_READOUT_CH1);
    EXPECT_EQ(readoutState().readoutChannel, 0);
}

TEST_F(AppTest, BarsFollowTheFocusedWindowsDocument)
{
    CTraxisDoc *live = Live();
    // A second File New gives a document that is not live; its window disables the
    // controls that only act on the live document.
    CDocument *other = docManager().OnFileNew();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(documentState().currentDocument, other);
    // Only the current document changes. The live one stays the same as long as it is open,
    // whichever window has the focus.
    EXPECT_EQ(Live(), live);
    for (int id : {IDC_SINGLE_SWEEP, IDC_SWEEP_RATE, IDC_TRIG_MODE, IDC_ERASE, IDC_LOG})
        EXPECT_FALSE(frame->SweepBar()->Control(id)->isEnabled()) << id;
    // The location only moves the view of a document, so these controls stay usable for one that
    // is not live.
    for (int id : {IDC_LOC_BOX, IDC_LOC_LEFT, IDC_LOC_FAST_RIGHT})
        EXPECT_TRUE(frame->SweepBar()->Control(id)->isEnabled()) << id;
    EXPECT_FALSE(frame->ChannelBar()->Control(IDC_RANGE_2)->isEnabled());
    EXPECT_TRUE(frame->ChannelBar()->Control(IDC_READOUT_CH2)->isEnabled());

    // A handler reached all the same leaves the other document's settings alone.
    auto *otherDoc = static_cast<CTraxisDoc *>(other);
    const int16_t mode = otherDoc->sweepSettings.trigMode;
    // Calls the handler directly, past the disabled control, so the handler's own check for the
    // live document is what gets tested.
    frame->OnSweepBarControl(IDC_TRIG_MODE, ControlNotify::SelChange);
    Choose(frame->SweepBar(), IDC_TRIG_MODE, 2);
    EXPECT_EQ(otherDoc->sweepSettings.trigMode, mode);

    // Back on the live window everything is usable again.
    frame->MDIActivate(docManager().FramesOf(live).front());
    EXPECT_EQ(documentState().currentDocument, live);
    EXPECT_TRUE(frame->SweepBar()->Control(IDC_TRIG_MODE)->isEnabled());
    EXPECT_TRUE(frame->ChannelBar()->Control(IDC_RANGE_2)->isEnabled());

    frame->DisableBars();
    EXPECT_TRUE(frame->BarsDisabled());
    EXPECT_FALSE(frame->SweepBar()->isEnabled());
    frame->EnableBars();
    EXPECT_FALSE(frame->BarsDisabled());
    EXPECT_TRUE(frame->ChannelBar()->isEnabled());
}

TEST_F(AppTest, SpectrumDisplayOpensAWindowOnTheActiveDocumentOrFails)
{
    CTraxisDoc *live = Live();
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    // The scope window and the spectrum window show the same document, so no second document is
    // made.
    EXPECT_EQ(docManager().FramesOf(live).size(), 2u);
    EXPECT_TRUE(boxes->records.empty());

    docManager().CloseDocument(live);
    EXPECT_TRUE(docManager().Documents().empty());
    // Called directly, so that the failure is reached whether or not a menu offers the command
    // without a document.
    frame->OnSpectrumDisplay();
    ASSERT_EQ(boxes->records.size(), 1u);
    EXPECT_EQ(boxes->records[0].text, QStringLiteral("Command failed."));
}

TEST_F(AppTest, SpectrumWindowsOpenShowingTheirWholePictureOrAsMuchAsTheAreaHolds)
{
    for (const QSize mainSize : {QSize(1100, 1000), QSize(640, 480)}) {
        frame->resize(mainSize);
        // Lets the new size reach the MDI area before the window opens, since that window is
        // fitted to the area.
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
        auto *spectrum = qobject_cast<CMDIChildWnd *>(frame->MdiArea()->activeSubWindow());
        ASSERT_NE(spectrum, nullptr);
        const QSize room = frame->MdiArea()->viewport()->size();
        const QSize picture = spectrum->GetActiveView()->sizeHint();
        const QSize shown = spectrum->GetActiveView()->size();
        EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(spectrum->geometry())) << mainSize.width();
        // Width and height are judged separately: either the view has the full size it asks for,
        // or its window already fills the area in that direction.
        EXPECT_TRUE(shown.width() >= picture.width() || spectrum->width() == room.width()) << mainSize.width();
        EXPECT_TRUE(shown.height() >= picture.height() || spectrum->height() == room.height()) << mainSize.width();
        // The checks above would also pass if the view asked for a tiny size, so a minimum is set
        // here.
        EXPECT_GT(shown.width(), 300);
    }
}

TEST_F(AppTest, ClosingTheLiveDocumentPausesUntilTheNextFileNew)
{
    docManager().CloseDocument(Live());
    EXPECT_EQ(Live(), nullptr);
    // With this flag set, the next File New gives a live document. While a live one is open, File
    // New gives one that is not live.
    EXPECT_EQ(documentState().nextNewIsLive, 1);
    EXPECT_EQ(documentState().currentDocument, nullptr);
    // The tick has to cope with there being no live document.
    frame->OnTimer(1);
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Pause    "));
    // Menu 2 while no document is open.
    EXPECT_EQ(frame->FindMenuAction(ID_OPEN_CFG), nullptr);
    EXPECT_NE(frame->FindMenuAction(ID_FILE_OPEN), nullptr);

    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    ASSERT_NE(Live(), nullptr);
    // The count in the title goes on and does not return to 1 when the document closes.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("TRAXIS Windows Application - Live2"));
    ASSERT_TRUE(RunUntilSweepComplete());
}

TEST_F(AppTest, ALiveDocumentMadeAfterTheFirstMeasuresWithTheSettingsItShows)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    // The frequency worked out for the test wave depends on the sampling rate, so it shows at
    // which rate the adapter really runs.
    const float hz = liveMeasurements()[0].frequencyHz;
    const int16_t rate = Live()->sweepSettings.rateIndex;
    const int16_t range = Live()->channelSettings[0].rangeIndex;
    ASSERT_GT(hz, 0.0f);
    // The adapter is set to another rate and range, then the live document goes.
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, rate - 1);
    // Adding 3 and wrapping at 8 gives a valid range that always differs from the old one, for
    // example 6 to 1.
    Choose(frame->ChannelBar(), IDC_RANGE_1, (range + 3) % 8);
    ASSERT_EQ(Live()->sweepSettings.rateIndex, rate - 1);
    docManager().CloseDocument(Live());

    // The new live document has its defaults, and the adapter takes them as at start-up.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    ASSERT_NE(Live(), nullptr);
    EXPECT_EQ(Live()->sweepSettings.rateIndex, rate);
    EXPECT_EQ(frame->SweepBar()->Controls().ControlAs<QComboBox>(IDC_SWEEP_RATE)->currentIndex(), rate);
    EXPECT_EQ(frame->ChannelBar()->Controls().ControlAs<QComboBox>(IDC_RANGE_1)->currentIndex(), range);
    ASSERT_TRUE(RunUntilSweepComplete());
    // If the adapter had kept the rate of the closed document while the new one shows its default,
    // the frequency would be off by the ratio of the two rates, far beyond these 5 percent.
    EXPECT_NEAR(liveMeasurements()[0].frequencyHz, hz, 0.05 * hz);
}

TEST_F(AppTest, WindowCommandsWorkOnTheActiveDocument)
{
    CTraxisDoc *live = Live();
    ASSERT_TRUE(frame->RunCommand(ID_WINDOW_NEW));
    // A copy of the list, so closing a window below does not change it. frames[1] must not be used
    // after its CloseNow.
    const std::vector<CMDIChildWnd *> frames = docManager().FramesOf(live);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->windowTitle(), QStringLiteral("Live1:1"));
    EXPECT_EQ(frames[1]->windowTitle(), QStringLiteral("Live1:2"));
    EXPECT_TRUE(frame->RunCommand(ID_WINDOW_TILE_HORZ));
    EXPECT_TRUE(frame->RunCommand(ID_WINDOW_CASCADE));
    EXPECT_TRUE(frame->RunCommand(ID_WINDOW_ARRANGE));
    // Closing one window keeps the document; its other window drops the number.
    frames[1]->CloseNow();
    EXPECT_EQ(Live(), live);
    EXPECT_EQ(docManager().FramesOf(live).front()->windowTitle(), QStringLiteral("Live1"));
}

TEST_F(AppTest, LogWriteFailureShowsInTheMessagePane)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    logFileState().logBaseName = FilePath(QStringLiteral("no/such/dir/log00000")).toStdString();
    SingleSweep(); // timed mode: the Log button writes a record at once
    ToggleLogging();
    // The reason comes from the system, so only the change from "Ready" to some other text is
    // checked.
    EXPECT_NE(frame->PaneText(0), QStringLiteral("Ready"));
    EXPECT_FALSE(frame->PaneText(0).isEmpty());

    // A record that would go into a named pipe is refused at once instead of waiting for a
    // reader with the whole program.
    const QString pipe = FilePath(QStringLiteral("pipe00000.000"));
    // Opening a named pipe for writing blocks until something reads from it, which would stop the
    // window program's event loop.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    logFileState().logBaseName = pipe.toStdString();
    logFileState().logRestart = 0;
    ToggleLogging();
    EXPECT_EQ(frame->PaneText(0), pipe + QStringLiteral(": cannot write: is a named pipe, not a file"));
}

// Paused after a sweep, neither tick has work: both timers sleep, and Run/Stp or Erase wakes
// the sweep tick's. A timer stopped by someone else (the fixture, closing) is left stopped.
TEST_F(AppTest, APausedProgramLetsItsTimersSleepUntilRunStpWakesThem)
{
    RunPause();
    RunPause();
    EXPECT_FALSE(frame->SweepTimer()->isActive()); // stopped by the fixture: stays so

    frame->SweepTimer()->start(55);
    frame->SecondTimer()->start(1000);
    RunPause();
    ASSERT_TRUE(RunUntilSweepComplete());
    frame->OnTimer(1); // the tick that finds the cycle waiting
    EXPECT_FALSE(frame->SweepTimer()->isActive());
    EXPECT_FALSE(frame->SecondTimer()->isActive());
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("Pause    "));
    RequestErase();
    EXPECT_TRUE(frame->SweepTimer()->isActive());
    frame->OnTimer(1); // the erase, then asleep again
    EXPECT_FALSE(frame->SweepTimer()->isActive());
    RunPause();
    EXPECT_TRUE(frame->SweepTimer()->isActive());
    EXPECT_FALSE(frame->SecondTimer()->isActive());
    EXPECT_TRUE(RunUntilSweepComplete());
}

// What the driver says while sweeps run reaches the message pane on the second tick, as one
// line and once, and stays until something else is said; a paused program does not ask, and
// its second timer sleeps as before.
TEST_F(AppTest, TheDriversLineReachesTheMessagePaneWhileSweepsRun)
{
    driverApi().DVRMESSAGE = SayOnce;
    frame->SweepTimer()->start(55);
    frame->SecondTimer()->start(1000);
    frame->OnTimer(1);
    EXPECT_TRUE(frame->SecondTimer()->isActive()) << "running: the driver is asked";
    driverSays = "the instrument is gone: unplugged\nmid-sweep";
    frame->OnTimer(2);
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("the instrument is gone: unplugged mid-sweep"));
    EXPECT_GT(driverBufferSize, 1u);
    frame->ShowMessage("something else");
    frame->OnTimer(2);
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("something else")) << "a line is shown once";

    driverSays = std::string(600, 'x');
    frame->OnTimer(2);
    const QString cut(driverBufferSize - 1, QLatin1Char('x'));
    EXPECT_EQ(frame->PaneText(0), cut);
    ASSERT_TRUE(RunUntilSweepComplete());
    EXPECT_EQ(frame->PaneText(0), cut) << "no \"Ready\" over the driver's line";

    RunPause(); // pauses after the sweep it runs, if any
    for (int i = 0; i < 600 && frame->SweepTimer()->isActive(); ++i) {
        frame->OnTimer(1);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(frame->SweepTimer()->isActive());
    EXPECT_FALSE(frame->SecondTimer()->isActive()) << "paused: nothing to ask";
    driverSays = "the instrument is back";
    RunPause();
    EXPECT_TRUE(frame->SecondTimer()->isActive()) << "running again: asked again";
    frame->OnTimer(2);
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("the instrument is back"));
}

TEST_F(AppTest, ClosingTheFrameStopsTheTimersAndClosesEveryDocument)
{
    // Started here so that the checks below prove something: a timer that never ran would be
    // inactive anyway.
    frame->SweepTimer()->start(55);
    frame->SecondTimer()->start(1000);
    // A second document makes sure that closing the frame does not end with the live one.
    docManager().OnFileNew();
    frame->close();
    EXPECT_FALSE(frame->SweepTimer()->isActive());
    EXPECT_FALSE(frame->SecondTimer()->isActive());
    EXPECT_TRUE(docManager().Documents().empty());
    EXPECT_EQ(Live(), nullptr);
}
