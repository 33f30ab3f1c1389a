// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/headless.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <poll.h>

#include "acquisition/cformat.h"
#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "app/options.h"
#include "app/startup.h"
#include "files/logfiles.h"
#include "files/recorded.h"
#include "files/textio.h"
#include "files/wconfig.h"
#include "remote/scpiinstrument.h"
#include "remote/scpiserver.h"
#include "scope/core/vcalcs.h"
#include "spectrum/core/measfigures.h"
#include "spectrum/core/wspecvw_plot.h"

namespace {

// The number of the signal that asked the run to stop, or 0.
volatile std::sig_atomic_t stopRequested = 0;
// Null until SetHeadlessPictureWriter runs. CheckPictureName refuses --picture while it is null,
// so RunLoaded can call it without another test.
HeadlessPictureWriter pictureWriter = nullptr;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal)
{
    // Storing to a sig_atomic_t is about all a handler may portably do, so the message and the
    // clean-up wait until RunCycle has seen the flag.
    stopRequested = signal;
}

// Exit status when --timeout runs out before the requested sweeps complete.
constexpr int kTimedOutStatus = 3;

// Reports failures on stderr, one line each; the status panes have no place here.
class HeadlessFrame : public UiFrame {
public:
    void ReportError(const std::string &message) override
    {
        PrintErrorLine(message);
        ++errors;
    }
    // Read at the end of RunLoaded: a run whose sweeps all completed still exits with 1 when an
    // error was reported on the way.
    int errors = 0;
};

// Flushes standard output; false with the reason when what was written did not all arrive
// (a full disk, a closed pipe).
bool FlushStdout(std::string &reason)
{
    // ferror is tested as well, because an earlier write may have failed and left this flush
    // nothing to send; the stream keeps its error flag until it is cleared.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    reason = std::strerror(errno);
    return false;
}

// One line of --measure: the sweep's number (from 1), the channel's, the table's figures and
// `more` (the figure columns, each with its comma).
void PrintMeasurementLine(long sweep, const MeasurementRecord &m, const std::string &more)
{
    std::fputs((FormatCString("%ld,%d,%g,%g,%g,%g,%g,%g,%g,%g", sweep, m.channel + 1, double(m.rmsVolts),
                              double(m.dcVolts), double(m.peakToPeakVolts), double(m.peakVolts),
                              double(m.minVolts), double(m.levelDb), double(m.periodSeconds),
                              double(m.frequencyHz)) +
                more + "\n")
                   .c_str(),
               stdout);
}

// The --measure header: the table's columns, then the figure columns.
std::string MeasureHeader(bool spectrum)
{
    return "sweep,channel,rms_v,dc_v,pp_v,peak_v,min_v,level_db,period_s,frequency_hz" +
           FigureColumnsHeader(spectrum) + "\n";
}

// Writes each completed sweep of the live document to every --export file set, under the
// sweep's number from 0.
class SweepExporter : public DocView {
public:
    SweepExporter(CTraxisDoc &doc, const std::vector<std::string> &bases, HeadlessFrame &frame)
        : doc_(doc), bases_(bases), frame_(frame)
    {
    }
    void OnUpdate(DocView *, int16_t hint) override
    {
        if (hint != HINT_SWEEP_COMPLETE)
            return;
        for (const std::string &base : bases_) {
            std::vector<std::string> written;
            std::string error;
            if (!ExportSweeps(doc_, base, number_, written, error))
                frame_.ReportError(error);
        }
        ++number_;
    }

private:
    CTraxisDoc &doc_;
    const std::vector<std::string> &bases_;
    HeadlessFrame &frame_;
    long number_ = 0;
};

// Counts completed sweeps of the live document and prints their measurements: the table's
// eight, then the figures the collector took of the same sweep.
class SweepCounter : public DocView {
public:
    SweepCounter(bool print, const FigureCollector &figures, bool spectrum)
        : print_(print), figures_(figures), spectrum_(spectrum)
    {
    }
    void OnUpdate(DocView *, int16_t hint) override
    {
        if (hint != HINT_SWEEP_COMPLETE)
            return;
        ++completed;
        if (!print_)
            return;
        if (!outputError.empty())
            return;
        for (const MeasurementRecord &m : liveMeasurements())
            PrintMeasurementLine(completed, m,
                                 FigureColumnCells(figures_.latest[static_cast<size_t>(m.channel & 1)], spectrum_));
        FlushStdout(outputError);
    }
    long completed = 0;
    std::string outputError; // why the measurements could not be written, once they could not

private:
    bool print_;
    const FigureCollector &figures_;
    bool spectrum_;
};

int Fail(const std::string &message, int status)
{
    PrintErrorLine(message);
    return status;
}

enum class RunEnd { Completed, Signalled, TimedOut, OutputFailed };

// The two timers of the window program, as deadlines on the monotonic clock, until the
// requested sweeps are complete, a signal asks to stop, --timeout runs out or the
// measurements cannot be written.
// Sleeps until `until`, serving the remote-control clients meanwhile when there is a server.
void WaitUntil(std::chrono::steady_clock::time_point until, ScpiServer *server)
{
    using Clock = std::chrono::steady_clock;
    if (server == nullptr) {
        std::this_thread::sleep_until(until);
        return;
    }
    for (;;) {
        const auto now = Clock::now();
        if (now >= until || stopRequested)
            return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        const std::vector<ScpiServer::Watch> watches = server->Watches();
        std::vector<pollfd> fds;
        for (const ScpiServer::Watch &w : watches)
            fds.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) > 0)
            for (const pollfd &p : fds)
                if (p.revents != 0)
                    server->OnReady(p.fd, (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0,
                                    (p.revents & POLLOUT) != 0);
        server->Service();
    }
}

RunEnd RunCycle(const ProgramOptions &opt, SweepCounter &counter, ScpiServer *server,
                const bool &exitAsked)
{
    using Clock = std::chrono::steady_clock;
    const auto fastPeriod = std::chrono::milliseconds(55);
    const auto slowPeriod = std::chrono::milliseconds(1000);
    const auto start = Clock::now();
    auto nextFast = start + fastPeriod;
    auto nextSlow = start + slowPeriod;
    const auto deadline =
        opt.timeoutSeconds > 0
            ? start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(opt.timeoutSeconds))
            : Clock::time_point::max();
    // Signals and the deadline are looked at between ticks, so a log record being written
    // is always finished first.
    for (;;) {
        if (stopRequested)
            return RunEnd::Signalled;
        if (!counter.outputError.empty())
            return RunEnd::OutputFailed;
        if (exitAsked || (!opt.scpi && counter.completed >= opt.sweeps))
            return RunEnd::Completed;
        if (Clock::now() >= deadline)
            return RunEnd::TimedOut;
        WaitUntil(std::min({nextFast, nextSlow, deadline}), server);
        if (stopRequested)
            continue;
        const auto now = Clock::now();
        if (now >= nextFast) {
            OnSweepTick();
            nextFast += fastPeriod;
            if (nextFast < now)
                nextFast = now + fastPeriod; // fell behind: do not run a burst of ticks
        }
        if (now >= nextSlow) {
            OnSecondTick();
            nextSlow += slowPeriod;
            if (nextSlow < now)
                nextSlow = now + slowPeriod;
        }
        if (server)
            server->Service();
    }
}

std::string SweepsDone(const SweepCounter &counter, const ProgramOptions &opt)
{
    return std::to_string(counter.completed) + " of " + std::to_string(opt.sweeps) + " sweeps";
}

// --open: the file as a recorded document, its sweeps measured, exported and drawn in turn.
int RunOpened(const ProgramOptions &opt, HeadlessFrame &frame)
{
    CTraxisDoc doc;
    std::string error;
    if (!doc.OnOpenDocument(opt.openFile, error))
        return Fail(error, 1);
    for (const std::string &note : recordingNotes())
        PrintErrorLine(note);
    recordingNotes().clear();
    std::string outputError;
    const bool spectrum = opt.spectrumExponent >= 8;
    FigureCollector figures;
    figures.spectrum = {spectrum, static_cast<int16_t>(spectrum ? opt.spectrumExponent : 8),
                        kFirstSpectrumWindow};
    if (opt.measure || opt.stats) {
        if (opt.measure)
            std::fputs(MeasureHeader(spectrum).c_str(), stdout);
        const int32_t sweeps = RecordedSweepCount(doc);
        for (int32_t k = 0; k < sweeps && outputError.empty(); ++k) {
            ShowRecordedSweep(doc, k);
            figures.CollectNow(doc);
            for (int c = 0; c < 2 && opt.measure; ++c)
                if (doc.channelSettings[c].channelMode != 0)
                    PrintMeasurementLine(k + 1, doc.measurements[c],
                                         FigureColumnCells(figures.latest[static_cast<size_t>(c)], spectrum));
            FlushStdout(outputError);
        }
        if (opt.stats && outputError.empty()) {
            std::fputs(StatisticsCsv(figures.stats, figures.channelMask, spectrum).c_str(), stdout);
            FlushStdout(outputError);
        }
        if (!outputError.empty())
            return Fail("cannot write the measurements to standard output: " + outputError, 1);
        ShowRecordedSweep(doc, 0);
    }
    for (const std::string &base : opt.exportBases) {
        std::vector<std::string> written;
        if (!ExportSweeps(doc, base, 0, written, error))
            return Fail(error, 1);
    }
    if (!opt.picturePath.empty() && !pictureWriter(doc, opt.picturePath, error))
        return Fail(error, 1);
    return frame.errors == 0 ? 0 : 1;
}

// Start-up, the optional configuration steps and the sweep cycle; the driver is loaded.
int RunLoaded(const ProgramOptions &opt, HeadlessFrame &frame)
{
    auto doc = std::make_unique<CTraxisDoc>();
    doc->OnNewDocument();
    documentState().currentDocument = doc.get();
    hardwareSelection().portIndex = ScanPortSwitches(opt.portSwitches, 1);

    std::string error;
    sweepCycle().autoTrigger = opt.noAuto ? 0 : 1;
    if (!StartAcquisition(error))
        return Fail(error, 1);
    if (const std::string notice = MissingAdapterNotice(); !notice.empty())
        PrintErrorLine(notice);
    if (!opt.configFile.empty() && LoadConfiguration(opt.configFile, &error) == 0)
        return Fail(error, 1);
    if (!opt.saveConfigFile.empty() && !SaveConfiguration(opt.saveConfigFile, &error))
        return Fail(error, 1);
    if (!opt.logBase.empty()) {
        ChooseLogFileName(opt.logBase);
        sweepCycle().loggingOn = 1;
    }

    if (!opt.openFile.empty())
        return RunOpened(opt, frame);

    // The figures are taken first, so that the counter prints those of the same sweep.
    const bool spectrum = opt.spectrumExponent >= 8;
    FigureCollector figures;
    figures.spectrum = {spectrum, static_cast<int16_t>(spectrum ? opt.spectrumExponent : 8),
                        kFirstSpectrumWindow};
    if (spectrum)
        RaiseSweepLengthForSpectrum(*doc, static_cast<int16_t>(opt.spectrumExponent));
    if (opt.measure || opt.stats)
        figures.Attach(doc.get());
    SweepCounter counter(opt.measure, figures, spectrum);
    doc->AddView(&counter);
    SweepExporter exporter(*doc, opt.exportBases, frame);
    doc->AddView(&exporter);
    if (opt.measure) {
        std::fputs(MeasureHeader(spectrum).c_str(), stdout);
        FlushStdout(counter.outputError);
    }
    // Remote control: the clients are served between the ticks of the cycle.
    bool exitAsked = false;
    std::unique_ptr<ScpiInstrument> instrument;
    std::unique_ptr<ScpiServer> server;
    if (opt.scpi) {
        ScpiHost host;
        host.model = LoadedDriverName();
        host.version = ProgramVersion();
        host.resetSettings = ResetLiveSettings;
        host.exit = [&exitAsked] { exitAsked = true; };
        instrument = std::make_unique<ScpiInstrument>(std::move(host));
        server = std::make_unique<ScpiServer>(*instrument);
        if (!server->Listen(opt.scpiAddress, opt.scpiPort, error)) {
            doc->RemoveView(&exporter);
            doc->RemoveView(&counter);
            return Fail(error, 1);
        }
        PrintErrorLine("remote control (SCPI) on " + server->Endpoint());
    }
    const RunEnd end = RunCycle(opt, counter, server.get(), exitAsked);
    server.reset();
    instrument.reset();
    doc->RemoveView(&exporter);
    doc->RemoveView(&counter);
    figures.Attach(nullptr);
    if (end == RunEnd::Completed && opt.stats && counter.outputError.empty()) {
        std::fputs(StatisticsCsv(figures.stats, figures.channelMask, spectrum).c_str(), stdout);
        if (!FlushStdout(counter.outputError))
            return Fail("cannot write the statistics to standard output: " + counter.outputError, 1);
    }
    // A run stopped early leaves no picture of a sweep it did not finish.
    if (end == RunEnd::Completed && !opt.picturePath.empty() &&
        !pictureWriter(*doc, opt.picturePath, error))
        return Fail(error, 1);
    doc.reset();
    // A remote-control run ends when it is told to, by whichever means.
    if (opt.scpi && (end == RunEnd::Signalled || end == RunEnd::TimedOut))
        return frame.errors == 0 ? 0 : 1;
    switch (end) {
    case RunEnd::Signalled: {
        const int signal = stopRequested;
        const char *name = signal == SIGINT    ? "SIGINT"
                           : signal == SIGTERM ? "SIGTERM"
                           : signal == SIGHUP  ? "SIGHUP"
                                               : "a signal";
        PrintErrorLine(std::string("stopped by ") + name + " after " + SweepsDone(counter, opt));
        return 128 + signal;
    }
    case RunEnd::TimedOut:
        return Fail(FormatCString(opt.timeoutSeconds == 1.0 ? "timed out after %g second with "
                                                            : "timed out after %g seconds with ",
                                  opt.timeoutSeconds) +
                        SweepsDone(counter, opt),
                    kTimedOutStatus);
    case RunEnd::OutputFailed:
        return Fail("cannot write the measurements to standard output: " + counter.outputError, 1);
    case RunEnd::Completed:
        break;
    }
    return frame.errors == 0 ? 0 : 1;
}

} // namespace

void SetHeadlessPictureWriter(HeadlessPictureWriter writer)
{
    pictureWriter = writer;
}

int RunHeadless(int argc, char **argv)
{
    ProgramOptions opt;
    if (const int status = ReadCommandLine(argc, argv, kHeadlessMode, opt); status >= 0)
        return status;
    std::string error;
    if (!opt.picturePath.empty() && !pictureWriter)
        return Fail("--picture: this build of the program draws no pictures", 2);
    if (!LoadDriver(opt.driver, error))
        return Fail(error, 1);

    HeadlessFrame frame;
    InstallUiFrame(&frame);
    stopRequested = 0;
    // A closed terminal (SIGHUP) ends the run as SIGTERM does: the record being written is
    // finished first.
    for (const int signal : kStopSignals)
        std::signal(signal, OnStopSignal);
    const int status = RunLoaded(opt, frame);
    StopAcquisition();
    for (const int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
    InstallUiFrame(nullptr);
    UnloadDriver();
    return status;
}
