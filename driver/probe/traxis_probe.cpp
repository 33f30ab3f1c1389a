// SPDX-License-Identifier: GPL-3.0-or-later
// traxis-probe: bring-up tool for a driver build. Loads the build by name as the program
// does, prints its DriverConfig and tables, arms sweeps and prints the samples of both
// channels, one pair per line.
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/driverapi.h"
#include "app/cmdline.h"

#ifndef TRAXIS_VERSION
// Runs a driver build from the command line and writes what it delivers to stdout. The arguments
// fill an Options record, the library is loaded, and its configuration is printed and used to
// check the requested rate and length. The driver is then started and set up, and each sweep is
// armed, polled until complete or timed out, and printed. Errors go to stderr with exit status 1.
// The configuration must be fetched before the checks, and the driver ended before it is unloaded.
#define TRAXIS_VERSION "unknown"
#endif

namespace {

// The numbers are held as long so that they can be range-checked before main narrows them to the
// driver's 16-bit arguments.
struct Options {
    std::string driver = "sim";
    int16_t portIndex = 1; // the second printer port, as the program's default
    long rate = 11;
    long length = 500;
    long sweeps = 1;
};

// Returns the exit status 1, so a caller can print and return in one statement.
int Fail(const std::string &line)
{
    std::fprintf(stderr, "traxis-probe: %s\n", line.c_str());
    return 1;
}

// Accepts a whole decimal number within low..high, both ends included. On failure `value` keeps
// what it had, so a default survives a bad argument.
bool ParseNumber(const char *text, long low, long high, long &value)
{
    // Without this test an empty string would pass as 0, because strtol stops at once on the
    // terminating zero that the check below accepts.
    if (*text == '\0')
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A number option: its value in low..high, or `what` in the error.
std::function<bool(const char *, std::string &)> Number(const char *name, long low, long high,
                                                        const char *what, long &into)
{
    // `into` is captured by reference and the texts as plain pointers, so the Options record and
    // both strings must outlive the returned function.
    return [=, &into](const char *value, std::string &error) {
        if (ParseNumber(value, low, high, into))
            return true;
        error = std::string("--") + name + " needs " + what + ", not '" + value + "'";
        return false;
    };
}

// The probe's options: one entry each, listed by --help in this order.
std::vector<CommandLineOption> OptionTable(Options &o, bool &help, bool &version)
{
    using A = OptionArg;
    return {
        {"driver", 0, A::Required, "WHICH",
         "driver build: sim (default, libtraxisdrv-sim.so), adapter (libtraxisdrv.so), audio "
         "(libtraxisdrv-audio.so), sigrok (libtraxisdrv-sigrok.so: lists every instrument "
         "found) or a library path; found beside this program first",
         1,
         [&o](const char *value, std::string &error) {
             o.driver = value;
             if (*value != '\0')
                 return true;
             error = "--driver needs sim, adapter, audio, sigrok or a library path";
             return false;
         }},
        {"rate", 0, A::Required, "I", "sweep-rate index (default 11)", 1,
         Number("rate", 0, 32767, "a sweep-rate index", o.rate)},
        {"length", 0, A::Required, "N", "samples per channel (default 500)", 1,
         Number("length", 1, 32767, "a number of samples from 1 on", o.length)},
        {"sweeps", 0, A::Required, "K", "number of sweeps (default 1)", 1,
         Number("sweeps", 1, 1000000, "a number from 1 on", o.sweeps)},
        {"help", 'h', A::None, nullptr, "show this text", 1,
         [&help](const char *, std::string &) { return help = true; }},
        {"version", 0, A::None, nullptr, "show the version and the licence", 1,
         [&version](const char *, std::string &) { return version = true; }},
    };
}

std::string Usage()
{
    // The table needs somewhere to bind its handlers, but here it is read only for its texts, so
    // throwaway targets will do and one flag can serve twice.
    Options unusedOptions;
    bool unused = false;
    const std::vector<CommandLineOption> table = OptionTable(unusedOptions, unused, unused);
    return Synopsis("Usage: traxis-probe [/1|/2|/3]", table, 1, 20, {"help", "version"}) +
           "Loads a driver build, prints its configuration and tables, then arms K sweeps at\n"
           "sweep-rate index I with N samples per channel and prints each sample pair\n"
           "(channel 1, channel 2) on one line. Lines starting with '#' describe the driver.\n"
           "\n"
           "  /1 /2 /3            first, second (default) or third printer port\n" +
           OptionList(table, 1, 22);
}

// 0: go on; 1: error (message printed); 2: help or version printed.
int ParseArguments(int argc, char **argv, Options &o)
{
    bool help = false, version = false;
    CommandLineRules rules;
    rules.unknown = [](const std::string &word) { return "unknown argument '" + word + "' (see --help)"; };
    rules.needsValue = [](const std::string &option) { return option + " needs a value (see --help)"; };
    // Handles words that are not options. It holds `rules` by reference to reuse the
    // unknown-argument text, so `rules` must stay alive while the parser runs.
    rules.word = [&o, &rules](const std::string &word, std::string &error) {
        if (word != "/1" && word != "/2" && word != "/3") {
            error = rules.unknown(word);
            return false;
        }
        // Turns the digit into a zero-based index: "/3" gives '3' - '1' = 2.
        o.portIndex = static_cast<int16_t>(word[1] - '1');
        return true;
    };
    std::string error;
    const bool parsed = ParseCommandLine(argc, argv, OptionTable(o, help, version), rules, error);
    // Tested before the parse result, so a help or version request that was seen is answered even
    // when another argument is wrong. Help wins if both were given.
    if (help || version) {
        const std::string text = help ? Usage() : VersionLines("traxis-probe", TRAXIS_VERSION);
        std::fputs(text.c_str(), stdout);
        return 2;
    }
    if (!parsed) {
        Fail(error);
        return 1;
    }
    return 0;
}

void PrintConfig(const DriverConfig &c, const Options &o)
{
    // The build says what it is; its file name or the --driver word may be anything.
    const int16_t kind = LoadedDriverKind();
    std::printf("# driver: %s (%s)\n", o.driver.c_str(),
                kind == TRAXIS_KIND_SIMULATED     ? "simulated adapter"
                : kind == TRAXIS_KIND_SOUND_INPUT ? "sound input"
                : kind == TRAXIS_KIND_INSTRUMENT  ? "instrument through libsigrok"
                                                  : "adapter on a printer port");
    std::printf("# printer port: /%d\n", o.portIndex + 1);
    // -1 means that the build found no usable hardware, and the reason printed depends on the kind
    // of build. It does not stop the probe, which goes on to arm its sweeps.
    if (c.hardwareType != -1) {
        std::printf("# hardware type: %d\n", c.hardwareType);
    } else if (kind == TRAXIS_KIND_SIMULATED) {
        std::printf("# hardware type: -1 (no printer port /%d; the simulated adapter needs none "
                    "and delivers its test waves)\n",
                    o.portIndex + 1);
    } else if (kind == TRAXIS_KIND_SOUND_INPUT) {
        std::printf("# hardware type: -1 (the audio capture device could not be opened; "
                    "the driver said why on stderr)\n");
    } else if (kind == TRAXIS_KIND_INSTRUMENT) {
        std::printf("# hardware type: -1 (no instrument could be used; the driver said why on "
                    "stderr)\n");
    } else {
        std::printf("# hardware type: -1 (printer port /%d not found: no parport%d in "
                    "/proc/sys/dev/parport, or it could not be opened)\n",
                    o.portIndex + 1, o.portIndex);
    }
    // Only the low five bits of channelInfo are printed as the channel count: 0x0902 would give 2.
    std::printf("# channels: %u, largest trigger mode: %d, first block rate: %d, "
                "largest sweep length: %d\n",
                c.channelInfo & 0x1Fu, c.triggerModeLimit, c.firstBlockRate, c.maxSweepLength);
    std::printf("# ranges (mV full scale):");
    // A null table ends the loop at once, leaving just the heading. The sweep-rate loop below does
    // the same.
    for (int i = 0; c.rangeTable && i < c.rangeCount; ++i)
        std::printf(" %u", c.rangeTable[i]);
    std::printf("\n# sweep rates (ns per sample):");
    for (int i = 0; c.sweepTable && i < c.sweepRateCount; ++i)
        std::printf(" %d:%ld", i, static_cast<long>(c.sweepTable[i]));
    std::printf("\n");
}

// `ms` must stay below 1000, because nanosleep refuses a nanosecond field of a full second or
// more. A signal may end the pause early, which merely makes the polling loop turn sooner.
void Pause(long ms)
{
    timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Collects one sweep; false when it did not complete in time.
bool CollectSweep(const DriverApi &api, bool blockMode, long length, double timeoutSeconds,
                  std::vector<int16_t> &ch1, std::vector<int16_t> &ch2, long &got)
{
    // The steady clock keeps the time limit right if the system time is changed during a sweep.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(timeoutSeconds);
    got = 0;
    api.TRIGCAPDLY(0);
    while (std::chrono::steady_clock::now() < deadline) {
        int16_t status = api.CHK_TRACE();
        if (blockMode) {
            // Status 2 marks a finished block, which is fetched in a single call. Fewer pairs than
            // asked for still count as completion; main reports the short sweep.
            if (status == 2) {
                got = api.READ_SAMPLES(ch1.data(), ch2.data(), static_cast<uint16_t>(length));
                return true;
            }
        } else {
            // Streaming data arrives in pieces, each appended after the last. With length 500 and
            // 60 pairs already in, the call writes from element 60 and asks for at most 440, so
            // the buffers cannot be overrun.
            got += api.READ_SAMPLES(ch1.data() + got, ch2.data() + got,
                                    static_cast<uint16_t>(length - got));
            if (got >= length)
                return true;
        }
        Pause(5);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    int parsed = ParseArguments(argc, argv, o);
    // Help and version end with exit status 0, a bad argument with 1.
    if (parsed != 0)
        return parsed == 2 ? 0 : 1;

    std::string error;
    if (!LoadDriver(o.driver, error))
        return Fail(error);
    const DriverApi &api = driverApi();

    // The instrument build lists every device it finds, with its tables, as it scans.
    if (LoadedDriverKind() == TRAXIS_KIND_INSTRUMENT)
        setenv("TRAXIS_SIGROK_LIST", "1", 0);
    // The listing variable above has to be set before this call for the scan to see it. The final
    // 0 given to setenv keeps a value the user has already set.
    const DriverConfig *config = api.DVRCONFIG(o.portIndex);
    if (!config)
        return Fail("DVRCONFIG returned no configuration record");
    PrintConfig(*config, o);
    // The rate indexes sweepTable below, and the parser knows only its general limit of 32767, so
    // the loaded build's own count has to be checked here.
    if (o.rate >= config->sweepRateCount)
        return Fail("--rate must be below " + std::to_string(config->sweepRateCount));
    if (o.length > config->maxSweepLength)
        return Fail("--length must not exceed " + std::to_string(config->maxSweepLength));

    api.STARTDVR(o.portIndex);
    api.SET_COUNT(static_cast<int16_t>(o.length));
    api.SET_SWEEP(static_cast<int16_t>(o.rate));
    api.SET_TRIG(0, 0, 0);
    // Both channels get range index 0 and DC coupling; mask 3 has the bits of both channels set.
    for (int16_t channel = 0; channel < 2; ++channel) {
        api.SET_VPORT(channel, 0);
        api.SET_CHANS(3);
        api.SET_ACDC(channel, 1);
    }

    // Rates from firstBlockRate on deliver a sweep as one block; slower ones are read while they
    // stream.
    bool blockMode = o.rate >= config->firstBlockRate;
    double intervalSeconds = config->sweepTable[o.rate] * 1e-9;
    // Twice the nominal sweep time plus three seconds. At 400000 ns and 500 samples the sweep
    // takes 0.2 s, so the limit is 3.4 s.
    double timeoutSeconds = 3.0 + 2.0 * intervalSeconds * static_cast<double>(o.length);
    // Sized once and reused for all sweeps, so only the first `got` entries belong to the current
    // one.
    std::vector<int16_t> ch1(static_cast<size_t>(o.length)), ch2(static_cast<size_t>(o.length));
    int status = 0;
    for (long sweep = 1; sweep <= o.sweeps; ++sweep) {
        long got = 0;
        std::printf("# sweep %ld: rate %ld (%ld ns per sample, %s mode), %ld pairs\n", sweep,
                    o.rate, static_cast<long>(config->sweepTable[o.rate]),
                    blockMode ? "block" : "streaming", o.length);
        if (!CollectSweep(api, blockMode, o.length, timeoutSeconds, ch1, ch2, got)) {
            // Pushes out the buffered sample lines first, so the error on stderr comes after them
            // when both streams go to the same place.
            std::fflush(stdout);
            char line[160];
            std::snprintf(line, sizeof line,
                          "sweep %ld did not complete within %.1f s (%ld of %ld pairs)", sweep,
                          timeoutSeconds, got, o.length);
            status = Fail(line);
            // Leaves the loop instead of returning, so the driver is still ended and unloaded
            // after a time-out.
            break;
        }
        if (got < o.length)
            std::printf("# short sweep: %ld of %ld pairs\n", got, o.length);
        for (long i = 0; i < got; ++i)
            std::printf("%d %d\n", ch1[static_cast<size_t>(i)], ch2[static_cast<size_t>(i)]);
    }
    std::fflush(stdout);
    // Must come before UnloadDriver: it stops the timer thread, which would otherwise be running
    // code from a library being removed.
    api.ENDDVR();
    UnloadDriver();
    return status;
}
