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
#include <string>
#include <vector>

#include "acquisition/driverapi.h"

namespace {

struct Options {
    std::string driver = "sim";
    int16_t portIndex = 1; // the second printer port, as the program's default
    long rate = 11;
    long length = 500;
    long sweeps = 1;
};

const char kUsage[] =
    "Usage: traxis-probe [--driver sim|adapter|audio|PATH] [/1|/2|/3] [--rate I] [--length N]\n"
    "                    [--sweeps K]\n"
    "Loads a driver build, prints its configuration and tables, then arms K sweeps at\n"
    "sweep-rate index I with N samples per channel and prints each sample pair\n"
    "(channel 1, channel 2) on one line. Lines starting with '#' describe the driver.\n"
    "\n"
    "  --driver WHICH             driver build: sim (default, libtraxisdrv-sim.so), adapter\n"
    "                             (libtraxisdrv.so), audio (libtraxisdrv-audio.so) or a\n"
    "                             library path; found beside this program first\n"
    "  /1 /2 /3                   first, second (default) or third printer port\n"
    "  --rate I                   sweep-rate index (default 11)\n"
    "  --length N                 samples per channel (default 500)\n"
    "  --sweeps K                 number of sweeps (default 1)\n"
    "  --help                     show this text\n";

int Fail(const std::string &line)
{
    std::fprintf(stderr, "traxis-probe: %s\n", line.c_str());
    return 1;
}

bool ParseNumber(const std::string &text, long low, long high, long &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

// 0: go on; 1: error (message printed); 2: help printed.
int ParseArguments(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 2;
        }
        if (arg == "/1" || arg == "/2" || arg == "/3") {
            o.portIndex = static_cast<int16_t>(arg[1] - '1');
            continue;
        }
        std::string name = arg, value;
        size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (name == "--driver" || name == "--rate" || name == "--length" ||
                   name == "--sweeps") {
            if (i + 1 >= argc) {
                Fail(name + " needs a value (see --help)");
                return 1;
            }
            value = argv[++i];
        }
        if (name == "--driver") {
            if (value.empty()) {
                Fail("--driver needs sim, adapter, audio or a library path");
                return 1;
            }
            o.driver = value;
        } else if (name == "--rate") {
            if (!ParseNumber(value, 0, 32767, o.rate)) {
                Fail("--rate needs a sweep-rate index, not '" + value + "'");
                return 1;
            }
        } else if (name == "--length") {
            if (!ParseNumber(value, 1, 32767, o.length)) {
                Fail("--length needs a number of samples from 1 on, not '" + value + "'");
                return 1;
            }
        } else if (name == "--sweeps") {
            if (!ParseNumber(value, 1, 1000000, o.sweeps)) {
                Fail("--sweeps needs a number from 1 on, not '" + value + "'");
                return 1;
            }
        } else {
            Fail("unknown argument '" + arg + "' (see --help)");
            return 1;
        }
    }
    return 0;
}

void PrintConfig(const DriverConfig &c, const Options &o)
{
    std::printf("# driver: %s\n", o.driver.c_str());
    std::printf("# printer port: /%d\n", o.portIndex + 1);
    if (c.hardwareType == -1 && o.driver == "audio") {
        std::printf("# hardware type: -1 (the audio capture device could not be opened; "
                    "the driver said why on stderr)\n");
    } else if (c.hardwareType == -1) {
        std::printf("# hardware type: -1 (printer port /%d not found: no parport%d in "
                    "/proc/sys/dev/parport, or it could not be opened)\n",
                    o.portIndex + 1, o.portIndex);
    } else {
        std::printf("# hardware type: %d\n", c.hardwareType);
    }
    std::printf("# channels: %u, largest trigger mode: %d, first block rate: %d, "
                "largest sweep length: %d\n",
                c.channelInfo & 0x1Fu, c.triggerModeLimit, c.firstBlockRate, c.maxSweepLength);
    std::printf("# ranges (mV full scale):");
    for (int i = 0; c.rangeTable && i < c.rangeCount; ++i)
        std::printf(" %u", c.rangeTable[i]);
    std::printf("\n# sweep rates (ns per sample):");
    for (int i = 0; c.sweepTable && i < c.sweepRateCount; ++i)
        std::printf(" %d:%ld", i, static_cast<long>(c.sweepTable[i]));
    std::printf("\n");
}

void Pause(long ms)
{
    timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Collects one sweep; false when it did not complete in time.
bool CollectSweep(const DriverApi &api, bool blockMode, long length, double timeoutSeconds,
                  std::vector<int16_t> &ch1, std::vector<int16_t> &ch2, long &got)
{
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(timeoutSeconds);
    got = 0;
    api.TRIGCAPDLY(0);
    while (std::chrono::steady_clock::now() < deadline) {
        int16_t status = api.CHK_TRACE();
        if (blockMode) {
            if (status == 2) {
                got = api.READ_SAMPLES(ch1.data(), ch2.data(), static_cast<uint16_t>(length));
                return true;
            }
        } else {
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
    if (parsed != 0)
        return parsed == 2 ? 0 : 1;

    std::string error;
    if (!LoadDriver(o.driver, error))
        return Fail(error);
    const DriverApi &api = driverApi();

    const DriverConfig *config = api.DVRCONFIG(o.portIndex);
    if (!config)
        return Fail("DVRCONFIG returned no configuration record");
    PrintConfig(*config, o);
    if (o.rate >= config->sweepRateCount)
        return Fail("--rate must be below " + std::to_string(config->sweepRateCount));
    if (o.length > config->maxSweepLength)
        return Fail("--length must not exceed " + std::to_string(config->maxSweepLength));

    api.STARTDVR(o.portIndex);
    api.SET_COUNT(static_cast<int16_t>(o.length));
    api.SET_SWEEP(static_cast<int16_t>(o.rate));
    api.SET_TRIG(0, 0, 0);
    for (int16_t channel = 0; channel < 2; ++channel) {
        api.SET_VPORT(channel, 0);
        api.SET_CHANS(3);
        api.SET_ACDC(channel, 1);
    }

    bool blockMode = o.rate >= config->firstBlockRate;
    double intervalSeconds = config->sweepTable[o.rate] * 1e-9;
    double timeoutSeconds = 3.0 + 2.0 * intervalSeconds * static_cast<double>(o.length);
    std::vector<int16_t> ch1(static_cast<size_t>(o.length)), ch2(static_cast<size_t>(o.length));
    int status = 0;
    for (long sweep = 1; sweep <= o.sweeps; ++sweep) {
        long got = 0;
        std::printf("# sweep %ld: rate %ld (%ld ns per sample, %s mode), %ld pairs\n", sweep,
                    o.rate, static_cast<long>(config->sweepTable[o.rate]),
                    blockMode ? "block" : "streaming", o.length);
        if (!CollectSweep(api, blockMode, o.length, timeoutSeconds, ch1, ch2, got)) {
            std::fflush(stdout);
            char line[160];
            std::snprintf(line, sizeof line,
                          "sweep %ld did not complete within %.1f s (%ld of %ld pairs)", sweep,
                          timeoutSeconds, got, o.length);
            status = Fail(line);
            break;
        }
        if (got < o.length)
            std::printf("# short sweep: %ld of %ld pairs\n", got, o.length);
        for (long i = 0; i < got; ++i)
            std::printf("%d %d\n", ch1[static_cast<size_t>(i)], ch2[static_cast<size_t>(i)]);
    }
    std::fflush(stdout);
    api.ENDDVR();
    UnloadDriver();
    return status;
}
