// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded sweeps in the running program: logs opened by Log View, File Open and the
// recent-file list show their traces as soon as their window opens; a spectrum window shows
// and copies its own document's spectrum at once (a log's, or the last sweep of the live
// document while it is held) and follows a new sweep rate and level scale.
#include "app_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <cstdio>

#include "platform/clipboard.h"
#include "platform/dlgtemplate.h"
#include "platform/mdichild.h"
#include "resources/dlg_spsetup.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/wspecvw.h"

namespace {

// The spectrum of channel `channel` of `doc` as Copy Text writes it, computed here by a
// calculator of its own, by default at the window's first settings (256 points,
// Blackman-Harris).
std::string ExpectedSpectrumText(const CTraxisDoc &doc, int channel, int exponent = 8, int window = 5)
{
    SpectrumCalculator calc;
    calc.setExponent(exponent);
    calc.setWindow(window);
    ChannelSettings settings = doc.channelSettings[channel];
    ApplySpectrumScaling(calc, settings, hardwareSelection().codeCount);
    std::vector<int16_t> scratch;
    const int32_t from = static_cast<int32_t>(doc.sweepSettings.displayLoc) * 50;
    calc.compute(SpectrumInputBlock(doc, static_cast<int16_t>(channel), from, calc.fftSize, scratch));
    const float nyquist = static_cast<float>(0.5 / (doc.sweepSettings.samplePeriodNs * 1e-9));
    std::string text;
    double f = 0.0;
    for (int k = 0; k < calc.binCount; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "%7.3f, %7.3f\r\n", f, static_cast<double>(calc.binPower[k]));
        text += line;
        f += static_cast<double>(nyquist) / calc.binCount;
    }
    return text;
}

// The view's surface shows `text` drawn at (x, y) with `align` in the proportional font.
bool ShowsText(const CView &view, int x, int y, unsigned align, const std::string &text)
{
    const QImage &surface = view.Surface();
    QImage expected(surface.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        CDC dc(&expected);
        dc.SelectStockObject(ANSI_VAR_FONT);
        dc.SetTextAlign(align);
        dc.TextOut(x, y, text);
    }
    QRect ink;
    for (int j = 0; j < expected.height(); ++j)
        for (int i = 0; i < expected.width(); ++i)
            if ((expected.pixel(i, j) & 0xFFFFFFu) != 0xFFFFFFu)
                ink |= QRect(i, j, 1, 1);
    if (ink.isEmpty())
        return false;
    for (int j = ink.top(); j <= ink.bottom(); ++j)
        for (int i = ink.left(); i <= ink.right(); ++i)
            if ((expected.pixel(i, j) & 0xFFFFFFu) != (surface.pixel(i, j) & 0xFFFFFFu))
                return false;
    return true;
}

int PlotPixels(const CWspecView &view, QRgb colour)
{
    int n = 0;
    for (int y = view.plotRect.top + 1; y < view.plotRect.bottom; ++y)
        for (int x = view.plotRect.left + 1; x < view.plotRect.right; ++x)
            n += (view.Surface().pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    return n;
}

// Columns of the window whose trace point (where the segment to the next column starts) has
// one of `colours` on the view's surface, out of the 499 segment starts of a full window.
int TracePointsShown(const CTraxisView &view, const CTraxisDoc &doc, int channel,
                     std::initializer_list<QRgb> colours)
{
    const QImage &surface = view.Surface();
    const int16_t base = static_cast<int16_t>(240 - doc.channelSettings[channel].vertPos);
    int shown = 0;
    for (int k = 0; k < 499; ++k) {
        const int16_t code = doc.sampleBuffers[channel][static_cast<size_t>(k)];
        const int y = std::clamp<int>(hardwareSelection().sampleToY(code, base), 0, 240);
        const QRgb pixel = surface.pixel(kGraticule.left + k, kGraticule.top + y) & 0xFFFFFFu;
        for (QRgb c : colours)
            if (pixel == (c & 0xFFFFFFu)) {
                ++shown;
                break;
            }
    }
    return shown;
}

} // namespace

TEST_F(AppTest, LogsOpenedByEveryPathShowTheirTracesAtOnce)
{
    // Three records of the test waves, one per sweep.
    logFileState().logBaseName = FilePath(QStringLiteral("rec00000")).toStdString();
    std::vector<QString> logs;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunUntilSweepComplete());
        std::string error;
        ASSERT_TRUE(WriteLogFile(error)) << error;
        logs.push_back(QString::fromStdString(logFileState().logBaseName)); // the name written
        ASSERT_TRUE(QFile::exists(logs.back()));
    }
    ASSERT_EQ(logs.size(), 3u);
    ASSERT_NE(logs[0], logs[1]);

    // The window just opened is the active one; its picture is checked before anything else
    // (a click, a key, a repaint by hand) could draw it.
    auto opened = [this](const char *how) {
        QCoreApplication::processEvents();
        CMDIChildWnd *active = frame->MDIGetActive();
        auto *view = active ? dynamic_cast<CTraxisView *>(active->GetActiveView()) : nullptr;
        EXPECT_NE(view, nullptr) << how;
        if (!view)
            return;
        const CTraxisDoc *doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->isLive, 0) << how;
        const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
        // Channel 2 is drawn after channel 1 and may cover it where both meet.
        EXPECT_EQ(TracePointsShown(*view, *doc, 0, {blue, red}), 499) << how;
        EXPECT_EQ(TracePointsShown(*view, *doc, 1, {red}), 499) << how;
    };

    promptAnswer = logs[0];
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    opened("Log View");
    promptAnswer = logs[1];
    ASSERT_TRUE(frame->RunCommand(ID_FILE_OPEN));
    opened("File Open, a second log in a row");
    promptAnswer = logs[2];
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    opened("Log View, a third log in a row");

    // The first log, closed and opened again from the recent-file list.
    CDocument *first = docManager().Documents()[1].get();
    ASSERT_TRUE(QString::fromStdString(first->GetPathName()) == QFileInfo(logs[0]).absoluteFilePath());
    docManager().CloseDocument(first);
    const CRecentFileList &recent = app->RecentFiles();
    int index = -1;
    for (int i = 0; i < recent.GetSize(); ++i)
        if (recent[i] == QFileInfo(logs[0]).absoluteFilePath())
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(frame->RunCommand(ID_FILE_MRU_FILE1 + index));
    opened("the recent-file list");
    EXPECT_TRUE(boxes->records.empty());
}

class RecordedSpectrumTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The one calculator as at start-up: no spectrum computed yet.
        SpectrumCalculator &calc = spectrumCalculator();
        std::fill(calc.binPower, calc.binPower + calc.capacity / 2, 0.0f);
    }

    CWspecView *ActiveSpectrumView() const
    {
        CMDIChildWnd *active = frame->MDIGetActive();
        return active ? dynamic_cast<CWspecView *>(active->GetActiveView()) : nullptr;
    }

    // Writes the live document's sweep as the log `name` and makes it the next file prompt's
    // answer.
    void WriteLogForPrompt(const QString &name)
    {
        logFileState().logBaseName = FilePath(name).toStdString();
        std::string error;
        ASSERT_TRUE(WriteLogFile(error)) << error;
        promptAnswer = QString::fromStdString(logFileState().logBaseName);
    }

    // Log View of the prompt's answer, then Spectrum Display on it: the log's spectrum window,
    // or null when any step fails.
    CWspecView *OpenLogsSpectrumWindow()
    {
        if (!frame->RunCommand(ID_LOG_VIEW))
            return nullptr;
        auto *logged = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
        if (logged->isLive != 0 || !frame->RunCommand(ID_SPECTRUM_DISPLAY))
            return nullptr;
        QCoreApplication::processEvents();
        CWspecView *spectrum = ActiveSpectrumView();
        return spectrum && spectrum->GetDocument() == logged ? spectrum : nullptr;
    }

    // Copy Text in the active window, as the menu runs it.
    std::string CopyText()
    {
        SetClipboardText("");
        EXPECT_TRUE(frame->RunCommand(ID_EDIT_COPY_TEXT));
        return GetClipboardText();
    }
};

TEST_F(RecordedSpectrumTest, ALogsSpectrumWindowShowsAndCopiesTheLogsOwnSpectrum)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    logFileState().logBaseName = FilePath(QStringLiteral("spec0000")).toStdString();
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    const QString log = QString::fromStdString(logFileState().logBaseName);

    // The live document goes on at another rate and range, with a spectrum window of its
    // own, so the one calculator holds a spectrum that is not the log's.
    CTraxisDoc *live = Live();
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, live->sweepSettings.rateIndex + 1);
    Choose(frame->ChannelBar(), IDC_RANGE_1, (live->channelSettings[0].rangeIndex + 3) % 8);
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    ASSERT_TRUE(RunUntilSweepComplete());
    CWspecView *liveSpectrum = ActiveSpectrumView();
    ASSERT_NE(liveSpectrum, nullptr);
    ASSERT_TRUE(liveSpectrum->HoldsItsSpectrum());

    promptAnswer = log;
    ASSERT_TRUE(frame->RunCommand(ID_LOG_VIEW));
    auto *logged = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
    ASSERT_EQ(logged->isLive, 0);
    ASSERT_NE(logged->sweepSettings.samplePeriodNs, live->sweepSettings.samplePeriodNs);
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    QCoreApplication::processEvents();
    CWspecView *spectrum = ActiveSpectrumView();
    ASSERT_NE(spectrum, nullptr);
    ASSERT_EQ(spectrum->GetDocument(), logged);

    const std::string expected = ExpectedSpectrumText(*logged, 0);
    // The powers differ, not only the frequencies the window writes beside them.
    const auto powers = [](const std::string &text) {
        return QString::fromStdString(text).remove(QRegularExpression(QStringLiteral("^.*, "),
                                                                      QRegularExpression::MultilineOption));
    };
    ASSERT_NE(powers(expected), powers(ExpectedSpectrumText(*live, 0)));
    EXPECT_GT(PlotPixels(*spectrum, qRgb(0, 0, 255)), 100) << "the log's trace shows at once";
    EXPECT_EQ(CopyText(), expected);
    EXPECT_TRUE(ShowsText(*spectrum, spectrum->plotRect.right, spectrum->plotRect.top - 2,
                          TA_RIGHT | TA_BOTTOM, spectrum->NyquistLabel()));

    // The live window computes its next spectrum; a cursor placed in the log's window (a
    // location hint) still shows and copies the log's.
    ASSERT_TRUE(RunUntilSweepComplete());
    ASSERT_TRUE(liveSpectrum->HoldsItsSpectrum());
    spectrum->OnLButtonDown(CPoint{spectrum->plotRect.left + 100, spectrum->plotRect.top + 100});
    EXPECT_TRUE(spectrum->HoldsItsSpectrum());
    EXPECT_EQ(CopyText(), expected);
    EXPECT_TRUE(boxes->records.empty());
}

TEST_F(RecordedSpectrumTest, ASpectrumWindowOnTheHeldLiveDocumentShowsTheLastSweep)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    Click(frame->SweepBar(), IDC_RUN_PAUSE);
    for (int i = 0; i < 5; ++i)
        frame->OnTimer(1);
    ASSERT_NE(sweepCycle().holdMask & HOLD_WAITING, 0);
    CTraxisDoc *live = Live();
    ASSERT_EQ(live->samplesRead[0], SweepTarget(*live));

    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    QCoreApplication::processEvents();
    CWspecView *spectrum = ActiveSpectrumView();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_GT(PlotPixels(*spectrum, qRgb(0, 0, 255)), 100);
    const std::string text = CopyText();
    EXPECT_EQ(text, ExpectedSpectrumText(*live, 0));
    // Not the flat line of a spectrum never computed: some bin holds power.
    EXPECT_TRUE(QString::fromStdString(text).contains(QRegularExpression(QStringLiteral(", +0\\.0*[1-9]"))));
}

TEST_F(RecordedSpectrumTest, ASpectrumWindowFollowsTheRateAndTheScaleFromTheNextSweep)
{
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    ASSERT_TRUE(RunUntilSweepComplete());
    CWspecView *spectrum = ActiveSpectrumView();
    ASSERT_NE(spectrum, nullptr);
    CTraxisDoc *live = Live();
    // X cursor 1 in the middle of the plot.
    const int u = 256;
    spectrum->OnLButtonDown(CPoint{spectrum->plotRect.left + u, spectrum->plotRect.top + 300});
    const float nyquistBefore = spectrum->nyquistFrequency;

    // Another rate: nothing changes until a sweep at that rate is complete.
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, live->sweepSettings.rateIndex + 1);
    const float nyquist = static_cast<float>(0.5 / (live->sweepSettings.samplePeriodNs * 1e-9));
    ASSERT_NE(nyquist, nyquistBefore);
    EXPECT_EQ(spectrum->nyquistFrequency, nyquistBefore);
    ASSERT_TRUE(RunUntilSweepComplete());
    QCoreApplication::processEvents();

    EXPECT_EQ(spectrum->nyquistFrequency, nyquist);
    EXPECT_TRUE(ShowsText(*spectrum, spectrum->plotRect.right, spectrum->plotRect.top - 2,
                          TA_RIGHT | TA_BOTTOM, spectrum->NyquistLabel()));
    const float cursorHz = static_cast<float>(u) / static_cast<float>(512 - 4) * nyquist;
    EXPECT_FLOAT_EQ(spectrum->cursors[0].cursorFrequency[0], cursorHz);
    char pane[32];
    std::snprintf(pane, sizeof pane, cursorHz >= 1000 ? "%8.3f KHz" : "%8.3f Hz",
                  cursorHz >= 1000 ? cursorHz * 1e-3 : cursorHz);
    EXPECT_EQ(frame->PaneText(2), QString::fromLatin1(pane));
    EXPECT_EQ(CopyText(), ExpectedSpectrumText(*live, 0));

    // Acquisition held, a range ten times less sensitive lowers the levels; after a single
    // sweep, the labels show the scale of the trace on screen.
    Click(frame->SweepBar(), IDC_RUN_PAUSE);
    for (int i = 0; i < 5; ++i)
        frame->OnTimer(1);
    ASSERT_NE(sweepCycle().holdMask & HOLD_WAITING, 0);
    const float topBefore = spectrum->levelTop;
    Choose(frame->ChannelBar(), IDC_RANGE_1, live->channelSettings[0].rangeIndex == 0 ? 3 : 0);
    Click(frame->SweepBar(), IDC_SINGLE_SWEEP);
    ASSERT_TRUE(RunUntilSweepComplete());
    for (int i = 0; i < 5; ++i) {
        frame->OnTimer(1);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(spectrum->levelTop, topBefore);
    const CRect &plot = CRect{spectrum->plotRect.left, spectrum->plotRect.top, spectrum->plotRect.right,
                              spectrum->plotRect.bottom};
    EXPECT_TRUE(ShowsText(*spectrum, plot.left - 5, plot.top, TA_RIGHT | TA_TOP, spectrum->LevelTopLabel()));
    EXPECT_TRUE(ShowsText(*spectrum, plot.left - 5, plot.bottom, TA_RIGHT | TA_BOTTOM,
                          spectrum->LevelBottomLabel()));
}

TEST_F(RecordedSpectrumTest, ALogsSpectrumWindowShowsItsSpectrumAtOnceAfterASetupChange)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    WriteLogForPrompt(QStringLiteral("setup000"));
    // The live document sweeps on with a spectrum window of its own.
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    ASSERT_TRUE(RunUntilSweepComplete());
    CWspecView *spectrum = OpenLogsSpectrumWindow();
    ASSERT_NE(spectrum, nullptr);
    auto *logged = spectrum->GetDocument();

    // Spectrum Setup in the log's window: the Hanning window. The focus stays where it is, as
    // when no window manager hands it back after the dialog: nothing else tells the window to
    // compute again, and no sweep of its document ever completes.
    const CDialog::ModalHook previous = CDialog::SetModalHook([](CDialog &dialog) {
        dialog.Item<QComboBox>(SpectrumSetupIds::WindowList)->setCurrentIndex(2);
        dialog.Item<QAbstractButton>(IDOK)->click();
    });
    ASSERT_TRUE(frame->RunCommand(ID_SETUP_SPECTRUM));
    CDialog::SetModalHook(previous);
    QCoreApplication::processEvents();
    ASSERT_EQ(spectrum->windowSetting, 2);

    EXPECT_GT(PlotPixels(*spectrum, qRgb(0, 0, 255)), 100) << "the trace at the new settings shows at once";
    EXPECT_TRUE(ShowsText(*spectrum, spectrum->plotRect.left - 5, spectrum->plotRect.top, TA_RIGHT | TA_TOP,
                          spectrum->LevelTopLabel()));
    EXPECT_NE(spectrum->levelTop, 0.0f) << "a scale from the spectrum, not the layout's";
    // Copy Text from the window itself: without the focus back, no child window is active.
    SetClipboardText("");
    spectrum->OnCmdMsg(ID_EDIT_COPY_TEXT, nullptr);
    EXPECT_EQ(GetClipboardText(), ExpectedSpectrumText(*logged, 0, 8, 2));
    EXPECT_TRUE(boxes->records.empty());
}

TEST_F(RecordedSpectrumTest, ALogsSpectrumWindowDrawsItsPhaseWhateverTheOtherWindowsShow)
{
    ASSERT_TRUE(RunUntilSweepComplete());
    WriteLogForPrompt(QStringLiteral("phase000"));
    const auto showPhase = [](bool on) {
        return [on](CDialog &dialog) {
            auto *check = dialog.Item<QAbstractButton>(SpectrumSetupIds::PhaseCheck);
            if (check->isChecked() != on)
                check->click();
            dialog.Item<QAbstractButton>(IDOK)->click();
        };
    };
    // Rows of the plot that hold phase pixels: a phase never computed is one flat line.
    const auto phaseRows = [](const CWspecView &view) {
        int rows = 0;
        for (int y = view.plotRect.top + 1; y < view.plotRect.bottom; ++y)
            for (int x = view.plotRect.left + 1; x < view.plotRect.right; ++x)
                if ((view.Surface().pixel(x, y) & 0xFFFFFFu) == 0x00FF00u) {
                    ++rows;
                    break;
                }
        return rows;
    };

    // The live document at another rate, with a window of its own.
    CTraxisDoc *live = Live();
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, live->sweepSettings.rateIndex + 1);
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    CWspecView *liveSpectrum = ActiveSpectrumView();
    ASSERT_NE(liveSpectrum, nullptr);
    ASSERT_TRUE(RunUntilSweepComplete());

    // The steps of a user: the log's window, Show Phase.
    CWspecView *spectrum = OpenLogsSpectrumWindow();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(phaseRows(*spectrum), 0);
    const CDialog::ModalHook previous = CDialog::SetModalHook(showPhase(true));
    ASSERT_TRUE(frame->RunCommand(ID_SETUP_SPECTRUM));
    QCoreApplication::processEvents();
    EXPECT_GT(phaseRows(*spectrum), 50) << "Show Phase on the log's spectrum";
    const std::vector<int16_t> logPhase = spectrum->traceY[2];

    // The live window's phase on and off again: the calculator's last phase is the live
    // sweep's, and it computes none from then on.
    liveSpectrum->OnSpectrumSetup();
    CDialog::SetModalHook(showPhase(false));
    liveSpectrum->OnSpectrumSetup();
    CDialog::SetModalHook(previous);
    ASSERT_EQ(liveSpectrum->phaseShown, 0);

    // The log's window computes again (a cursor placed): its own phase.
    spectrum->OnLButtonDown(CPoint{spectrum->plotRect.left + 100, spectrum->plotRect.top + 100});
    QCoreApplication::processEvents();
    ASSERT_TRUE(spectrum->HoldsItsSpectrum());
    EXPECT_EQ(spectrum->traceY[2], logPhase);
    EXPECT_GT(phaseRows(*spectrum), 50);
    EXPECT_TRUE(boxes->records.empty());
}
