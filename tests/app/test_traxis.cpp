// SPDX-License-Identifier: GPL-3.0-or-later
// The application's commands with good and bad files: Log View, Open CFG, Save CFG (As),
// Log Save, About, Help Index; and the window program's command line.
#include "app_fixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/dlgtemplate.h"
#include "platform/mdichild.h"
#include "resources/dlg_about.h"

namespace {

// Drives the application's commands through the frame window and checks what they leave behind. A
// test sets promptAnswer as the file the user would choose, runs a command, and then looks at the
// prompts asked, the message boxes recorded, the open documents and the files written. A second
// group of fixtures starts the program with a driver library that finds no hardware, capturing
// standard error around start-up to compare it with the status bar. The live document must survive
// every refused file.
void WriteFile(const QString &path, const std::string &text)
{
    // Binary mode writes the "\r\n" of the test texts unchanged on every platform.
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

} // namespace

TEST_F(AppTest, LogViewOpensAGoodLogFileInAWindowThatIsNotLive)
{
    // A complete sweep is needed first, so that the log file has samples to hold.
    ASSERT_TRUE(RunUntilSweepComplete());
    logFileState().logBaseName = FilePath(QStringLiteral("run00000")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    // The name is read back from the state after the write, and the next check makes sure a file
    // exists under it.
    const QString written = QString::fromStdString(logFileState().logBaseName);
    ASSERT_TRUE(QFile::exists(written));

    CTraxisDoc *live = Live();
    promptAnswer = written;
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].mustExist);
    EXPECT_FALSE(prompts[0].saveMode);
    ASSERT_EQ(docManager().Documents().size(), 2u);
    // The new document is the last in the list. The list keeps the ownership; this pointer only
    // looks at it.
    auto *opened = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
    EXPECT_EQ(opened->isLive, 0);
    EXPECT_EQ(Live(), live);
    // The whole sweep must come back from the file, as many samples as the live document's sweep
    // length.
    EXPECT_EQ(opened->samplesRead[0], live->sweepSettings.sweepLength);
    EXPECT_EQ(documentState().currentDocument, opened);
    // The opened log is now the current document, and a window that is not live cannot take a
    // single sweep.
    EXPECT_FALSE(frame->SweepBar()->Control(IDC_SINGLE_SWEEP)->isEnabled());
    // It joins the recent files, which the next run reads back.
    ASSERT_GE(app->RecentFiles().GetSize(), 1);
    EXPECT_EQ(app->RecentFiles()[0], written);
    // A second list object reads the stored entries, which shows that the name was saved and not
    // just held in memory.
    CRecentFileList again;
    again.ReadList();
    ASSERT_GE(again.GetSize(), 1);
    EXPECT_EQ(again[0], written);
    EXPECT_TRUE(boxes->records.empty());
}

TEST_F(AppTest, LogViewWithABadFileOpensNothing)
{
    struct Case {
        const char *name;
        std::string text;
    };
    // Nothing at all, text where numbers belong, and numbers that stop after three lines.
    const Case cases[] = {
        {"empty.log", ""},
        {"words.log", "this is not a log file\r\nat all\r\n"},
        {"short.log", "1\r\n2\r\n3\r\n"},
    };
    CTraxisDoc *live = Live();
    for (const Case &c : cases) {
        // Cleared in each round so that the count of 1 below means one message for this file.
        boxes->records.clear();
        promptAnswer = FilePath(QString::fromUtf8(c.name));
        WriteFile(promptAnswer, c.text);
        ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
        EXPECT_EQ(docManager().Documents().size(), 1u) << c.name;
        // The window count is checked besides the document count, so a refused file cannot leave
        // an empty window behind.
        EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1) << c.name;
        EXPECT_EQ(Live(), live);
        EXPECT_EQ(live->isLive, 1);
        ASSERT_EQ(boxes->records.size(), 1u) << c.name;
    }
    // A missing file and a cancelled prompt do nothing either.
    promptAnswer = FilePath(QStringLiteral("missing.log"));
    boxes->records.clear();
    frame->RunCommand(ID_LOG_VIEW);
    EXPECT_EQ(docManager().Documents().size(), 1u);
    // An empty answer is how the prompt reports Cancel.
    promptAnswer.clear();
    frame->RunCommand(ID_LOG_VIEW);
    EXPECT_EQ(docManager().Documents().size(), 1u);
}

TEST_F(AppTest, OpenConfigAndLogViewRefuseWhatIsNoFileWithoutWaitingForIt)
{
    const QString fifo = FilePath(QStringLiteral("pipe.cfg"));
    // Opening a named pipe for reading normally blocks until something opens it for writing.
    // Nothing does so here, so a command that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /dev/zero never reaches an end, so reading it to the end would not finish either. Each kind
    // has its own wording in the message, and the directory is the test's home.
    const struct {
        QString path;
        const char *is;
    } cases[] = {{fifo, "is a named pipe"}, {QStringLiteral("/dev/zero"), "is a device"}, {home.path(), "is a directory"}};
    CTraxisDoc *live = Live();
    for (const int command : {ID_OPEN_CFG, ID_LOG_VIEW}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            boxes->records.clear();
            promptAnswer = c.path;
            ASSERT_TRUE(frame->RunCommand(command));
            EXPECT_EQ(Live(), live);
            EXPECT_EQ(docManager().Documents().size(), 1u);
            ASSERT_EQ(boxes->records.size(), 1u);
            EXPECT_TRUE(boxes->records[0].text.contains(QLatin1String(c.is)))
                << boxes->records[0].text.toStdString();
        }
    }
}

// The program started with its standard error captured: what start-up wrote is in
// `errorOutput`.
class StartupOutputTest : public AppTest {
protected:
    void SetUp() override
    {
        ::testing::internal::CaptureStderr();
        // The base SetUp starts the program, so the capture has to begin before it. Fetching the
        // text ends the capture, which leaves a test free to begin another.
        AppTest::SetUp();
        errorOutput = ::testing::internal::GetCapturedStderr();
    }
    // The number of lines of errorOutput that contain `text` (with `atStart`: that begin with
    // it).
    int LinesWith(const std::string &text, bool atStart = false) const
    {
        std::istringstream lines(errorOutput);
        int n = 0;
        // Adds 1 for each matching line, however often the text occurs in it.
        for (std::string line; std::getline(lines, line);)
            n += atStart ? line.starts_with(text) : line.find(text) != std::string::npos;
        return n;
    }
    std::string errorOutput;
};

// The adapter build where the machine has no third printer port.
class NoAdapterTest : public StartupOutputTest {
protected:
    // The constructor runs before SetUp, so the library and the command line are in place when the
    // program starts.
    NoAdapterTest()
    {
        driverLibrary = TRAXIS_BIN_DIR "/libtraxisdrv.so";
        commandLine = "/3";
    }
    void SetUp() override
    {
        // /3 is the third port, and the system counts from 0, hence parport2. Where it exists the
        // driver could find a port and the expected notice would not appear.
        if (QFile::exists(QStringLiteral("/proc/sys/dev/parport/parport2")))
            GTEST_SKIP() << "this machine has a third printer port";
        StartupOutputTest::SetUp();
    }
};

TEST_F(NoAdapterTest, TheMessageLineAndStderrSayOnceThatNoAdapterAnswers)
{
    const std::string notice =
        "no adapter: the driver finds no printer port /3 (hardware type -1), so no sweeps will arrive";
    EXPECT_EQ(frame->PaneText(0).toStdString(), notice);
    // One line in all mentions the adapter, and the next check shows it is the status bar's text
    // with "traxis: " in front.
    EXPECT_EQ(LinesWith("no adapter"), 1) << errorOutput;
    EXPECT_NE(errorOutput.find("traxis: " + notice + "\n"), std::string::npos) << errorOutput;
    // The program goes on: the cycle ticks and the bars take settings.
    ::testing::internal::CaptureStderr();
    // Twenty ticks give a notice tied to the timer every chance to repeat itself; the new capture
    // must stay free of it.
    for (int i = 0; i < 20; ++i)
        frame->OnTimer(1);
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("no adapter"), std::string::npos);
    EXPECT_EQ(Live()->sweepSettings.rateIndex, 3);
    // Neither the ticks nor the changed sweep rate may wipe the notice from the message line.
    EXPECT_EQ(frame->PaneText(0).toStdString(), notice);
}

// The sound-input build whose capture device does not exist: the driver names it on stderr
// with ALSA's reason, the status bar tells the user of the windows, and nothing speaks of a
// printer port.
class NoSoundInputTest : public StartupOutputTest {
protected:
    NoSoundInputTest() { driverLibrary = TRAXIS_BIN_DIR "/libtraxisdrv-audio.so"; }
    void SetUp() override
    {
        // Set before the base SetUp, which starts the program with this driver. The last argument,
        // 1, replaces a value already in the environment.
        setenv("TRAXIS_AUDIO_DEVICE", "no_such_capture", 1);
        StartupOutputTest::SetUp();
    }
    void TearDown() override
    {
        StartupOutputTest::TearDown();
        // The environment belongs to the whole process, so the variable is removed for the tests
        // that follow, after the program has been torn down.
        unsetenv("TRAXIS_AUDIO_DEVICE");
    }
};

TEST_F(NoSoundInputTest, TheMessageLineNamesTheDeviceAndStderrHasTheDriversOneLine)
{
    EXPECT_EQ(frame->PaneText(0).toStdString(),
              "no sound input: the capture device \"no_such_capture\" cannot be opened (hardware "
              "type -1), so no sweeps will arrive");
    // Both counts are 1, so the only line that names the device is the driver's own, and the
    // program does not repeat it on standard error.
    EXPECT_EQ(LinesWith("no_such_capture"), 1) << errorOutput;
    EXPECT_EQ(LinesWith("traxisdrv: cannot open audio capture device \"no_such_capture\": ", true), 1)
        << errorOutput;
    EXPECT_EQ(errorOutput.find("printer port"), std::string::npos) << errorOutput;
}

// The instrument build with a device it cannot use: the message line gives the driver's own
// reason, once, and the second tick does not say it again.
class NoInstrumentTest : public StartupOutputTest {
protected:
    NoInstrumentTest() { driverLibrary = TRAXIS_BIN_DIR "/libtraxisdrv-sigrok.so"; }
    void SetUp() override
    {
        // The library is there only when the build had libsigrok; without it the tests of this
        // fixture are skipped.
        if (!QFile::exists(QString::fromStdString(driverLibrary)))
            GTEST_SKIP() << "built without libsigrok";
        setenv("TRAXIS_SIGROK_DEVICE", "no_such_driver", 1);
        StartupOutputTest::SetUp();
    }
    void TearDown() override
    {
        StartupOutputTest::TearDown();
        unsetenv("TRAXIS_SIGROK_DEVICE");
    }
};

TEST_F(NoInstrumentTest, TheMessageLineGivesTheDriversReasonOnce)
{
    const std::string pane = frame->PaneText(0).toStdString();
    EXPECT_TRUE(pane.ends_with(" (hardware type -1), so no sweeps will arrive")) << pane;
    // The pane is the driver's reason followed by a fixed ending. Cutting at the ending leaves the
    // reason, which must also begin the driver's line on standard error after its prefix.
    const std::string reason = pane.substr(0, pane.find(" (hardware type -1)"));
    EXPECT_NE(reason.find("no_such_driver"), std::string::npos) << pane;
    EXPECT_EQ(LinesWith("traxisdrv: " + reason, true), 1) << errorOutput;
    // The pane is compared as a whole after two ticks, so text added to it would fail as well as
    // text replaced.
    frame->OnTimer(1);
    frame->OnTimer(2);
    EXPECT_EQ(frame->PaneText(0).toStdString(), pane);
}

TEST_F(AppTest, TheSimulatedBuildNeedsNoWordAboutTheAdapter)
{
    // With the simulated driver, start-up leaves the ordinary text in the message line.
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Ready"));
}

TEST_F(AppTest, OpenConfigRejectsABadFileBeforeClosingAnything)
{
    CTraxisDoc *live = Live();
    // A copy, not a reference, so that it still holds the old values if the command changes the
    // document.
    const SweepSettings before = live->sweepSettings;
    // An empty file, one that ends after two values, and one with a word in the place of a number.
    const std::string bad[] = {"", "12\r\n500\r\n", "12 500 200000 zero\r\n"};
    for (const std::string &text : bad) {
        boxes->records.clear();
        promptAnswer = FilePath(QStringLiteral("bad.cfg"));
        WriteFile(promptAnswer, text);
        ASSERT_TRUE(frame->RunCommand(ID_OPEN_CFG));
        EXPECT_EQ(Live(), live);
        EXPECT_EQ(docManager().Documents().size(), 1u);
        EXPECT_EQ(live->sweepSettings.rateIndex, before.rateIndex);
        // A refused file must not become the current configuration name, or the next Save CFG
        // would write over it.
        EXPECT_EQ(configFileState().configFileName, "vorlan.cfg");
        EXPECT_EQ(boxes->records.size(), 1u) << text;
    }
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_TRUE(prompts[0].mustExist);
    EXPECT_EQ(prompts[0].defaultSuffix, QStringLiteral("cfg"));
    ASSERT_EQ(prompts[0].filters.size(), 2);
    EXPECT_TRUE(prompts[0].filters[0].startsWith(QStringLiteral("Configuration (*.cfg)")));
}

TEST_F(AppTest, SaveConfigAsThenOpenConfigReplacesTheLiveDocument)
{
    CTraxisDoc *first = Live();
    first->sweepSettings.holdTime = 300;
    // The hold time and trigger mode act as markers: they can reach the new document only by way
    // of the file.
    SetTrigMode(2, first->sweepSettings);
    const QString path = FilePath(QStringLiteral("scope.cfg"));
    promptAnswer = path;
    ASSERT_TRUE(frame->RunCommand(ID_SAVE_CFG_AS));
    ASSERT_TRUE(prompts.back().saveMode);
    const std::string text = ReadFile(path);
    EXPECT_EQ(text, FormatConfiguration(*first));
    EXPECT_EQ(configFileState().configFileName, path.toStdString());

    // promptAnswer still holds the path just saved, so this opens the same file.
    ASSERT_TRUE(frame->RunCommand(ID_OPEN_CFG));
    ASSERT_NE(Live(), nullptr);
    EXPECT_EQ(docManager().Documents().size(), 1u);
    // Live() is asked again from here on. The old document has been replaced, and `first` must not
    // be used after the command.
    EXPECT_EQ(Live()->sweepSettings.holdTime, 300);
    EXPECT_EQ(Live()->sweepSettings.trigMode, 2);
    EXPECT_EQ(documentState().currentDocument, Live());
    EXPECT_TRUE(boxes->records.empty());
    // The replacement has to be connected to the acquisition, not merely hold the right settings.
    ASSERT_TRUE(RunUntilSweepComplete());
}

TEST_F(AppTest, SaveConfigReportsAFileThatCannotBeWritten)
{
    // The directories in this path do not exist, so the file cannot be created, and the message
    // has to name it.
    configFileState().configFileName = FilePath(QStringLiteral("no/such/dir/vorlan.cfg")).toStdString();
    ASSERT_TRUE(frame->RunCommand(ID_SAVE_CFG));
    ASSERT_EQ(boxes->records.size(), 1u);
    EXPECT_TRUE(boxes->records[0].text.contains(QStringLiteral("vorlan.cfg")));

    // Ctrl+S saves the configuration, as the menu says.
    boxes->records.clear();
    configFileState().configFileName = FilePath(QStringLiteral("keys.cfg")).toStdString();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
    EXPECT_TRUE(boxes->records.empty());
    EXPECT_EQ(ReadFile(FilePath(QStringLiteral("keys.cfg"))), FormatConfiguration(*Live()));
}

TEST_F(AppTest, LogSaveChoosesTheSeriesName)
{
    promptAnswer = FilePath(QStringLiteral("bench00042"));
    ASSERT_TRUE(frame->RunCommand(ID_LOG_SAVE));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, QStringLiteral("Log Output File"));
    // The prompt suggests a numbered name and adds no suffix, so the chosen name is stored just as
    // given.
    EXPECT_EQ(prompts[0].initialName, QStringLiteral("log00000"));
    EXPECT_TRUE(prompts[0].defaultSuffix.isEmpty());
    EXPECT_EQ(logFileState().logBaseName, promptAnswer.toStdString());
    EXPECT_EQ(logFileState().logRestart, 0);

    promptAnswer.clear(); // Cancel changes nothing
    frame->RunCommand(ID_LOG_SAVE);
    EXPECT_EQ(logFileState().logBaseName, FilePath(QStringLiteral("bench00042")).toStdString());
}

TEST_F(AppTest, SetupCommandsNeedACurrentDocument)
{
    CCmdUI ui;
    ui.id = ID_SETUP_SWEEP;
    // Passing a CCmdUI asks for the command's state, which comes back in `enabled`.
    ASSERT_TRUE(frame->RouteCommand(ID_SETUP_SWEEP, &ui));
    EXPECT_TRUE(ui.enabled);
    // Each setup dialog opens on the current document; Cancel takes nothing over.
    std::vector<int> opened;
    // The hook closes each dialog with Cancel, so none waits for a user, and notes the template id
    // to show which one was opened.
    CDialog::ModalHook previous = CDialog::SetModalHook([&opened](CDialog &d) {
        opened.push_back(d.Controls().Template().id);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(frame->RunCommand(ID_SETUP_SWEEP));
    EXPECT_TRUE(frame->RunCommand(ID_SETUP_CHANNEL1));
    EXPECT_TRUE(frame->RunCommand(ID_SETUP_CHANNEL2));
    EXPECT_TRUE(frame->RunCommand(ID_APP_ABOUT));
    // The hook refers to the local `opened` and must be put back before that goes out of scope.
    CDialog::SetModalHook(previous);
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened.back(), IDD_ABOUTBOX);

    // With the only document closed there is no current one for a setup dialog to work on, so the
    // command must be disabled.
    docManager().CloseDocument(Live());
    CCmdUI none;
    none.id = ID_SETUP_CHANNEL1;
    frame->RouteCommand(ID_SETUP_CHANNEL1, &none);
    EXPECT_FALSE(none.enabled);
}

TEST(WindowTitles, TheToolkitAddsNothingToTheProgramsTitles)
{
    // The toolkit appends a display name, when one is set, to the title of every window.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // These names are global to the process. The old ones are saved before this call and restored
    // at the end, so other tests keep theirs.
    SetApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("traxis"));
    // Qt returns the application name when no display name is set, so equality is the sign that
    // none was.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName()); // i.e. none set
    EXPECT_EQ(MessageBoxTitle(), QStringLiteral("TRAXIS"));
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}
