// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/headless.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "acquisition/cformat.h"
#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "app/startup.h"
#include "files/logfiles.h"
#include "files/textio.h"
#include "files/wconfig.h"
#include "scope/core/vcalcs.h"

#ifndef TRAXIS_VERSION
#define TRAXIS_VERSION "unknown"
#endif

namespace {

// The number of the signal that asked the run to stop, or 0.
volatile std::sig_atomic_t stopRequested = 0;
HeadlessPictureWriter pictureWriter = nullptr;

void OnStopSignal(int signal)
{
    stopRequested = signal;
}

// Exit status when --timeout runs out before the requested sweeps complete.
constexpr int kTimedOutStatus = 3;
// Longest --timeout taken: far beyond any run, and safe to add to the clock.
constexpr double kMaxTimeoutSeconds = 1e9;

struct Options {
    std::string driver = "sim";
    std::string portSwitches;
    std::string configFile;
    std::string saveConfigFile;
    std::string logBase;
    std::string picturePath;
    long sweeps = 1;
    double timeoutSeconds = 0; // 0: no limit
    bool measure = false;
};

// Reports failures on stderr, one line each; the status panes have no place here.
class HeadlessFrame : public UiFrame {
public:
    void ReportError(const std::string &message) override
    {
        PrintErrorLine(message);
        ++errors;
    }
    int errors = 0;
};

// Flushes standard output; false with the reason when what was written did not all arrive
// (a full disk, a closed pipe).
bool FlushStdout(std::string &reason)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    reason = std::strerror(errno);
    return false;
}

// Counts completed sweeps of the live document and prints their measurements.
class SweepCounter : public DocView {
public:
    explicit SweepCounter(bool print) : print_(print) {}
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
            std::fputs(FormatCString("%ld,%d,%g,%g,%g,%g,%g,%g,%g,%g\n", completed, m.channel + 1,
                                     double(m.rmsVolts), double(m.dcVolts),
                                     double(m.peakToPeakVolts), double(m.peakVolts),
                                     double(m.minVolts), double(m.levelDb),
                                     double(m.periodSeconds), double(m.frequencyHz))
                           .c_str(),
                       stdout);
        FlushStdout(outputError);
    }
    long completed = 0;
    std::string outputError; // why the measurements could not be written, once they could not

private:
    bool print_;
};

int Fail(const std::string &message, int status)
{
    PrintErrorLine(message);
    return status;
}

bool ParseCount(const std::string &text, long &value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= 1;
}

// A picture is asked for by the suffix of its file name.
bool CheckPictureName(const std::string &path, std::string &error)
{
    if (!pictureWriter) {
        error = "--picture: this build of the program draws no pictures";
        return false;
    }
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    std::string suffix = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                             ? std::string()
                             : path.substr(dot + 1);
    for (char &c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
        error = "--picture needs a file name ending in .png, .svg or .pdf, not \"" + path + "\"";
        return false;
    }
    return true;
}

// Fills `opt`; false with a one-line error.
bool ParseOptions(int argc, char **argv, Options &opt, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                hasValue = true;
            }
        }
        auto takeValue = [&](std::string &into) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = "option " + arg + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            into = value;
            return true;
        };
        if (arg == "--headless" && !hasValue) {
            continue;
        } else if (arg == "--measure" && !hasValue) {
            opt.measure = true;
        } else if (arg == "--driver") {
            if (!takeValue(opt.driver))
                return false;
        } else if (arg == "--config") {
            if (!takeValue(opt.configFile))
                return false;
        } else if (arg == "--save-config") {
            if (!takeValue(opt.saveConfigFile))
                return false;
        } else if (arg == "--log") {
            if (!takeValue(opt.logBase))
                return false;
        } else if (arg == "--picture") {
            if (!takeValue(opt.picturePath) || !CheckPictureName(opt.picturePath, error))
                return false;
        } else if (arg == "--sweeps") {
            std::string count;
            if (!takeValue(count))
                return false;
            if (!ParseCount(count, opt.sweeps)) {
                error = "--sweeps needs a whole number of at least 1, not \"" + count + "\"";
                return false;
            }
        } else if (arg == "--timeout") {
            std::string seconds;
            if (!takeValue(seconds))
                return false;
            const char *end = seconds.data() + seconds.size();
            const auto r = std::from_chars(seconds.data(), end, opt.timeoutSeconds);
            if (r.ec != std::errc() || r.ptr != end || !(opt.timeoutSeconds > 0) ||
                opt.timeoutSeconds > kMaxTimeoutSeconds) {
                error = "--timeout needs a number of seconds above 0 and at most 1000000000, not " +
                        QuotedBytes(seconds);
                return false;
            }
        } else if (arg.size() >= 2 && arg[0] == '/') {
            opt.portSwitches += arg;
        } else {
            error = "unknown option \"" + std::string(argv[i]) + "\" (see --help)";
            return false;
        }
    }
    return true;
}

enum class RunEnd { Completed, Signalled, TimedOut, OutputFailed };

// The two timers of the window program, as deadlines on the monotonic clock, until the
// requested sweeps are complete, a signal asks to stop, --timeout runs out or the
// measurements cannot be written.
RunEnd RunCycle(const Options &opt, SweepCounter &counter)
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
        if (counter.completed >= opt.sweeps)
            return RunEnd::Completed;
        if (Clock::now() >= deadline)
            return RunEnd::TimedOut;
        std::this_thread::sleep_until(std::min({nextFast, nextSlow, deadline}));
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
    }
}

std::string SweepsDone(const SweepCounter &counter, const Options &opt)
{
    return std::to_string(counter.completed) + " of " + std::to_string(opt.sweeps) + " sweeps";
}

// Start-up, the optional configuration steps and the sweep cycle; the driver is loaded.
int RunLoaded(const Options &opt, HeadlessFrame &frame)
{
    auto doc = std::make_unique<CTraxisDoc>();
    doc->OnNewDocument();
    documentState().currentDocument = doc.get();
    hardwareSelection().portIndex = ScanPortSwitches(opt.portSwitches, 1);

    std::string error;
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

    SweepCounter counter(opt.measure);
    doc->AddView(&counter);
    if (opt.measure) {
        std::fputs("sweep,channel,rms_v,dc_v,pp_v,peak_v,min_v,level_db,period_s,"
                   "frequency_hz\n",
                   stdout);
        FlushStdout(counter.outputError);
    }
    const RunEnd end = RunCycle(opt, counter);
    doc->RemoveView(&counter);
    // A run stopped early leaves no picture of a sweep it did not finish.
    if (end == RunEnd::Completed && !opt.picturePath.empty() &&
        !pictureWriter(*doc, opt.picturePath, error))
        return Fail(error, 1);
    doc.reset();
    switch (end) {
    case RunEnd::Signalled: {
        const int signal = stopRequested;
        const char *name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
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

bool WantsHeadless(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

std::string UsageText()
{
    return "Usage: traxis [/1|/2|/3] [--driver sim|adapter|audio|PATH]\n"
           "       traxis --headless [--driver sim|adapter|audio|PATH] [/1|/2|/3] [--config FILE]\n"
           "              [--sweeps N] [--timeout SECONDS] [--log BASENAME] [--measure]\n"
           "              [--save-config FILE] [--picture FILE.png|FILE.svg|FILE.pdf]\n"
           "\n"
           "A two-channel storage scope and spectrum analyser for an acquisition adapter on a\n"
           "parallel port.\n"
           "\n"
           "  /1 /2 /3            first, second (default) or third printer port\n"
           "  --driver WHICH      driver build: sim (simulated adapter, default), adapter,\n"
           "                      audio (the sound card's input), or the path of a driver library\n"
           "  --headless          run without windows\n"
           "  --config FILE       load a configuration file after start-up\n"
           "  --save-config FILE  write the settings in force after start-up and --config\n"
           "  --sweeps N          stop after N completed sweeps (default 1)\n"
           "  --timeout SECONDS   give up when the N sweeps have not completed within SECONDS\n"
           "                      (exit status 3); files already written stay complete\n"
           "  --log BASENAME      write one log file per sweep, named in series from BASENAME\n"
           "  --measure           print the measurements of each sweep as CSV on stdout\n"
           "  --picture FILE      after the last sweep, write the scope view as a picture:\n"
           "                      PNG, SVG or PDF by the file name's suffix\n"
           "  --help, --version   show this text or the version and exit\n"
           "\n"
           "Exit status of --headless: 0 when the sweeps completed; 1 after an error (a file\n"
           "or standard output that could not be written, a bad configuration file); 2 for a\n"
           "bad command line; 3 when --timeout ran out; 128 + N when signal N (SIGINT,\n"
           "SIGTERM) stopped the run before the sweeps completed. Without an adapter (the\n"
           "driver reports hardware type -1) both modes say so on stderr and go on.\n";
}

int RunInfoOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string text;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            text = UsageText();
        else if (std::strcmp(argv[i], "--version") == 0)
            text = std::string("traxis ") + TRAXIS_VERSION + "\n";
        else
            continue;
        std::fputs(text.c_str(), stdout);
        std::string reason;
        if (!FlushStdout(reason))
            return Fail("cannot write to standard output: " + reason, 1);
        return 0;
    }
    return -1;
}

int RunHeadless(int argc, char **argv)
{
    if (const int status = RunInfoOption(argc, argv); status >= 0)
        return status;
    Options opt;
    std::string error;
    if (!ParseOptions(argc, argv, opt, error))
        return Fail(error, 2);
    if (!LoadDriver(opt.driver, error))
        return Fail(error, 1);

    HeadlessFrame frame;
    InstallUiFrame(&frame);
    stopRequested = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const int status = RunLoaded(opt, frame);
    StopAcquisition();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    InstallUiFrame(nullptr);
    UnloadDriver();
    return status;
}
