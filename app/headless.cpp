#include "app/headless.h"

#include <charconv>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "acquisition/cformat.h"
#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "app/startup.h"
#include "files/logfiles.h"
#include "files/wconfig.h"
#include "scope/vcalcs.h"

#ifndef TRAXIS_VERSION
#define TRAXIS_VERSION "unknown"
#endif

namespace {

volatile std::sig_atomic_t stopRequested = 0;
HeadlessPictureWriter pictureWriter = nullptr;

void OnStopSignal(int)
{
    stopRequested = 1;
}

struct Options {
    std::string driver = "sim";
    std::string portSwitches;
    std::string configFile;
    std::string saveConfigFile;
    std::string logBase;
    std::string picturePath;
    long sweeps = 1;
    bool measure = false;
};

// Reports failures on stderr, one line each; the status panes have no place here.
class HeadlessFrame : public UiFrame {
public:
    void ReportError(const std::string &message) override
    {
        std::fprintf(stderr, "traxis: %s\n", message.c_str());
        ++errors;
    }
    int errors = 0;
};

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
        for (const MeasurementRecord &m : liveMeasurements())
            std::fputs(FormatCString("%ld,%d,%g,%g,%g,%g,%g,%g,%g,%g\n", completed, m.channel + 1,
                                     double(m.rmsVolts), double(m.dcVolts),
                                     double(m.peakToPeakVolts), double(m.peakVolts),
                                     double(m.minVolts), double(m.levelDb),
                                     double(m.periodSeconds), double(m.frequencyHz))
                           .c_str(),
                       stdout);
        std::fflush(stdout);
    }
    long completed = 0;

private:
    bool print_;
};

int Fail(const std::string &message, int status)
{
    std::fprintf(stderr, "traxis: %s\n", message.c_str());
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
        } else if (arg.size() >= 2 && arg[0] == '/') {
            opt.portSwitches += arg;
        } else {
            error = "unknown option \"" + std::string(argv[i]) + "\" (see --help)";
            return false;
        }
    }
    return true;
}

// The two timers of the window program, as deadlines on the monotonic clock.
int RunCycle(const Options &opt, SweepCounter &counter)
{
    using Clock = std::chrono::steady_clock;
    const auto fastPeriod = std::chrono::milliseconds(55);
    const auto slowPeriod = std::chrono::milliseconds(1000);
    auto nextFast = Clock::now() + fastPeriod;
    auto nextSlow = Clock::now() + slowPeriod;
    // A signal is looked at between ticks, so a log record being written is finished first.
    while (!stopRequested && counter.completed < opt.sweeps) {
        std::this_thread::sleep_until(std::min(nextFast, nextSlow));
        if (stopRequested)
            break;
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
    return 0;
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
        std::printf("sweep,channel,rms_v,dc_v,pp_v,peak_v,min_v,level_db,period_s,"
                    "frequency_hz\n");
        std::fflush(stdout);
    }
    RunCycle(opt, counter);
    doc->RemoveView(&counter);
    if (!opt.picturePath.empty() && !pictureWriter(*doc, opt.picturePath, error))
        return Fail(error, 1);
    doc.reset();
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
    return "Usage: traxis [/1|/2|/3] [--driver sim|adapter|PATH]\n"
           "       traxis --headless [--driver sim|adapter|PATH] [/1|/2|/3] [--config FILE]\n"
           "              [--sweeps N] [--log BASENAME] [--measure] [--save-config FILE]\n"
           "              [--picture FILE.png|FILE.svg|FILE.pdf]\n"
           "\n"
           "A two-channel storage scope and spectrum analyser for an acquisition adapter on a\n"
           "parallel port.\n"
           "\n"
           "  /1 /2 /3            first, second (default) or third printer port\n"
           "  --driver WHICH      driver build: sim (simulated adapter, default), adapter, or\n"
           "                      the path of a driver library\n"
           "  --headless          run without windows\n"
           "  --config FILE       load a configuration file after start-up\n"
           "  --save-config FILE  write the settings in force after start-up and --config\n"
           "  --sweeps N          stop after N completed sweeps (default 1)\n"
           "  --log BASENAME      write one log file per sweep, named in series from BASENAME\n"
           "  --measure           print the measurements of each sweep as CSV on stdout\n"
           "  --picture FILE      after the last sweep, write the scope view as a picture:\n"
           "                      PNG, SVG or PDF by the file name's suffix\n"
           "  --help, --version   show this text or the version and exit\n";
}

int RunInfoOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("traxis %s\n", TRAXIS_VERSION);
            return 0;
        }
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
