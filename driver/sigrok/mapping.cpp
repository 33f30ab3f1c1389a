// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/sigrok/mapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace traxisdrv {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
// The slowest sweep rate offered (the longest interval DriverConfig's table holds well).
constexpr int64_t kSlowestIntervalNs = 2000000000;
// The slowest rate of a device whose clock is a free range (a generator such as the demo):
// the program starts such a device at its slowest rate, where a sweep of its default
// length then still takes a second rather than minutes.
constexpr int64_t kSlowestRangeIntervalNs = 1000000;

// Works on its own copy of the text, so callers can pass names and log lines that must keep their
// spelling.
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed: std::tolower is undefined for a negative value, which a
    // plain char above 127 can be.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the text is lowered, so the prefix must be given in lower case. Starting rfind at position
// 0 allows a match at the very start and nowhere else.
bool StartsWith(const std::string &text, const char *prefix)
{
    return Lower(text).rfind(prefix, 0) == 0;
}

// The 1-2-5 series of whole-nanosecond intervals, fastest first.
std::vector<int64_t> OneTwoFiveIntervals(int64_t slowestNs = kSlowestIntervalNs)
{
    std::vector<int64_t> out;
    // The default limit of 2000000000 takes 1 and 2 from the last decade and drops 5. That keeps
    // each interval within the int32_t of sweepNs, while decade itself passes 32 bits as the loop
    // ends and so must stay 64-bit.
    for (int64_t decade = 1; decade <= slowestNs; decade *= 10)
        for (int64_t step : {1, 2, 5})
            if (decade * step <= slowestNs)
                out.push_back(decade * step);
    return out;
}

// A rate whose sample interval is a whole number of nanoseconds, as that interval; 0 if not.
int64_t WholeInterval(uint64_t rateHz)
{
    // Zero is refused before it can divide. 25 MHz gives 40 ns; 48 MHz leaves a remainder and
    // gives 0, which the callers take as a rate to leave out.
    if (rateHz == 0 || rateHz > static_cast<uint64_t>(kNsPerSecond) ||
        kNsPerSecond % static_cast<int64_t>(rateHz) != 0)
        return 0;
    return kNsPerSecond / static_cast<int64_t>(rateHz);
}

// A sweep interval with the way to reach it. The interval is the one after averaging, so it equals
// the device's own only while plan.decimation is 1.
struct Candidate {
    int64_t intervalNs;
    RatePlan plan;
};

// Candidates fastest first, one per interval (the first of equals).
std::vector<Candidate> FastestFirstOnce(std::vector<Candidate> out)
{
    // std::unique drops only neighbours, so the sort must come first; it is stable so that the
    // earliest added of equal intervals survives.
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate &a, const Candidate &b) { return a.intervalNs < b.intervalNs; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Candidate &a, const Candidate &b) { return a.intervalNs == b.intervalNs; }),
              out.end());
    return out;
}

// The device's directly settable rates with whole intervals, fastest first.
std::vector<Candidate> DirectRates(const InstrumentInfo &info)
{
    std::vector<Candidate> out;
    // A list of rates takes precedence over a range, as in RateSettable. The -1 in these plans
    // says that no timebase entry is involved.
    if (!info.rates.empty()) {
        for (uint64_t r : info.rates)
            if (const int64_t ns = WholeInterval(r))
                out.push_back({ns, {r, 1, 0, -1}});
    } else if (info.rateMax > 0) {
        // A range is sampled at the 1-2-5 intervals instead of being listed in full. With 1 Hz to
        // 1 MHz in steps of 1 Hz, this yields 1000 ns up to 1000000 ns, ten rates.
        for (int64_t ns : OneTwoFiveIntervals(kSlowestRangeIntervalNs)) {
            const uint64_t r = static_cast<uint64_t>(kNsPerSecond / ns);
            if (kNsPerSecond % ns == 0 && RateSettable(info, r))
                out.push_back({ns, {r, 1, 0, -1}});
        }
    }
    return FastestFirstOnce(std::move(out));
}

// Extends the list past the device's slowest rate by averaging its samples. Expects the list
// fastest first, since the last entry is taken as the slowest.
void AddSlowerByDecimation(std::vector<Candidate> &rates, int64_t slowestNs)
{
    if (rates.empty())
        return;
    // A copy, not a reference: push_back below may move the vector's storage.
    const Candidate slowest = rates.back();
    for (int64_t ns : OneTwoFiveIntervals(slowestNs)) {
        // Only whole multiples can be averaged. From 20000 ns, 50000 is skipped because it is 2.5
        // samples, while 100000 is added with a decimation of 5.
        if (ns <= slowest.intervalNs || ns % slowest.intervalNs != 0)
            continue;
        RatePlan plan = slowest.plan;
        plan.decimation = static_cast<uint32_t>(ns / slowest.intervalNs);
        rates.push_back({ns, plan});
    }
}

// Entry i of the reported rates belongs to timebase i, and the shorter list ends the loop. The
// plan holds a device rate of 0 and the timebase's index, because here the rate follows from the
// timebase.
std::vector<Candidate> TimebaseRates(const InstrumentInfo &info, const std::vector<uint64_t> &reported)
{
    std::vector<Candidate> out;
    for (size_t i = 0; i < info.timebases.size() && i < reported.size(); ++i)
        if (const int64_t ns = WholeInterval(reported[i]))
            out.push_back({ns, {0, 1, 0, static_cast<int>(i)}});
    return FastestFirstOnce(std::move(out));
}

// Fills the ranges so that one index means the same range in rangeMv and, for both channels, in
// vdiv and fullScaleVolts. Both chosen values must be valid indices into info.analog.
void FillRanges(const InstrumentInfo &info, const int chosen[2], InstrumentTables &t)
{
    CaptureTables &c = t.capture;
    const InstrumentChannel &first = info.analog[static_cast<size_t>(chosen[0])];
    const int divisions = info.divisions > 0 ? info.divisions : 8;
    if (!first.voltsPerDiv.empty()) {
        t.hardwareRanges = true;
        // Full scales of channel 1's V/div settings, largest first.
        std::vector<std::pair<double, int>> scales;
        // The setting's index travels with its full scale, since the sort loses the original
        // position and vdiv must refer to it. With 8 divisions, 0.5 V/div becomes 4 V.
        for (size_t i = 0; i < first.voltsPerDiv.size(); ++i)
            scales.push_back({first.voltsPerDiv[i].Value() * divisions, static_cast<int>(i)});
        std::sort(scales.begin(), scales.end(), [](auto &a, auto &b) { return a.first > b.first; });
        for (const auto &[volts, index] : scales) {
            const long mv = std::lround(volts * 1000.0);
            // rangeMv is 16 bits wide, so a scale that rounds to 0 mV or exceeds 65535 mV is left
            // out. When the table is full, the smallest scales are the ones lost.
            if (mv < 1 || mv > 65535 || c.rangeCount == kInstrumentMaxRanges)
                continue;
            // Scales that round to the same millivolts are adjacent after the sort, so comparing
            // with the last stored range finds them all.
            if (c.rangeCount > 0 && c.rangeMv[c.rangeCount - 1] == mv)
                continue;
            c.rangeMv[c.rangeCount] = static_cast<uint16_t>(mv);
            t.vdiv[0][c.rangeCount] = index;
            t.fullScaleVolts[0][c.rangeCount] = volts;
            ++c.rangeCount;
        }
        // Channel 2 takes its own setting nearest to each of channel 1's full scales.
        const InstrumentChannel &second = info.analog[static_cast<size_t>(chosen[1])];
        for (int r = 0; r < c.rangeCount; ++r) {
            // Channel 1's index and scale stand for channel 2 when that channel lists no settings.
            int best = t.vdiv[0][r];
            double bestVolts = t.fullScaleVolts[0][r];
            if (!second.voltsPerDiv.empty()) {
                // A negative error means nothing has been compared yet, so the first setting is
                // always taken.
                double bestErr = -1;
                for (size_t i = 0; i < second.voltsPerDiv.size(); ++i) {
                    const double v = second.voltsPerDiv[i].Value() * divisions;
                    // The logarithm measures distance as a ratio. For 4 V, a choice of 1.6 V and 8
                    // V gives 8 V (factor 2 against 2.5), although 1.6 V is closer in volts.
                    const double err = std::fabs(std::log(v / t.fullScaleVolts[0][r]));
                    if (bestErr < 0 || err < bestErr) {
                        bestErr = err;
                        best = static_cast<int>(i);
                        bestVolts = v;
                    }
                }
            }
            t.vdiv[1][r] = best;
            t.fullScaleVolts[1][r] = bestVolts;
        }
        return;
    }
    // Software ranges: a 1-2-5 ladder from the first full scale above what the channels can
    // send down to the smallest.
    double largest = std::max(first.largestVolts,
                              info.analog[static_cast<size_t>(chosen[1])].largestVolts);
    if (largest <= 0.0)
        largest = 10.0; // the channels do not say: a generator's usual 10 V
    static constexpr uint16_t kLadder[] = {50000, 20000, 10000, 5000, 2000, 1000, 500,
                                           200,   100,   50,    20,   10};
    int top = 0;
    // Moves down while the next step still exceeds the largest voltage. For 10 V it stops at
    // 20000, because 10000 is not above 10000; for 3 V it stops at 5000. Above 50 V the ladder
    // still starts at 50000.
    while (top + 1 < static_cast<int>(std::size(kLadder)) && kLadder[top + 1] > largest * 1000.0)
        ++top;
    for (int i = top; i < static_cast<int>(std::size(kLadder)); ++i) {
        // The ladder descends, so the first step that is too small ends it.
        if (kLadder[i] < kSmallestSoftwareRangeMv || c.rangeCount == kInstrumentMaxRanges)
            break;
        c.rangeMv[c.rangeCount] = kLadder[i];
        for (int ch = 0; ch < 2; ++ch) {
            // -1 means that the range has no device setting behind it; both channels then share
            // the ladder's full scale.
            t.vdiv[ch][c.rangeCount] = -1;
            t.fullScaleVolts[ch][c.rangeCount] = kLadder[i] / 1000.0;
        }
        ++c.rangeCount;
    }
}

// Ignores case and returns the first match, or -1 when the channel is no trigger source.
int FindSource(const InstrumentInfo &info, const std::string &name)
{
    for (size_t i = 0; i < info.triggerSources.size(); ++i)
        if (Lower(info.triggerSources[i]) == Lower(name))
            return static_cast<int>(i);
    return -1;
}

// Leaves the trigger fields as they are unless the device offers sources, slopes and a level
// together. Slots 0 and 1 of triggerSource are the chosen channels, slot 2 the external input.
// Channel 2 or the external input may stay at -1 without costing the hardware trigger; channel 1
// and both slopes may not.
void FillTrigger(const InstrumentInfo &info, const int chosen[2], InstrumentTables &t)
{
    if (info.triggerSources.empty() || info.triggerSlopes.empty() || !info.triggerLevel)
        return;
    for (int ch = 0; ch < 2; ++ch)
        t.triggerSource[ch] = FindSource(info, info.analog[static_cast<size_t>(chosen[ch])].name);
    for (size_t i = 0; i < info.triggerSources.size(); ++i)
        if (StartsWith(info.triggerSources[i], "ext")) {
            // The first match wins, so with "EXT" listed before "EXT/5" the plain input is used.
            t.triggerSource[2] = static_cast<int>(i);
            break;
        }
    for (size_t i = 0; i < info.triggerSlopes.size(); ++i) {
        const std::string &s = info.triggerSlopes[i];
        // The test for a negative index keeps the first slope that matches and relies on the field
        // starting out negative.
        if (t.slopeRising < 0 && (StartsWith(s, "r") || StartsWith(s, "pos") || s == "+"))
            t.slopeRising = static_cast<int>(i);
        if (t.slopeFalling < 0 && (StartsWith(s, "f") || StartsWith(s, "neg") || s == "-"))
            t.slopeFalling = static_cast<int>(i);
    }
    // Only a trigger the program's settings can be put on counts as one.
    t.hardwareTrigger = t.triggerSource[0] >= 0 && t.slopeRising >= 0 && t.slopeFalling >= 0;
}

void FillCoupling(const InstrumentInfo &info, const int chosen[2], InstrumentTables &t)
{
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<std::string> &list = info.analog[static_cast<size_t>(chosen[ch])].couplings;
        int ac = -1, dc = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string l = Lower(list[i]);
            if (ac < 0 && l == "ac")
                ac = static_cast<int>(i);
            if (dc < 0 && l == "dc")
                dc = static_cast<int>(i);
        }
        // Coupling is stored only as a pair. A channel that lists just one of the two keeps its
        // initial values, so it never appears half switchable.
        if (ac >= 0 && dc >= 0) {
            t.couplingAc[ch] = ac;
            t.couplingDc[ch] = dc;
        }
    }
}

} // namespace

// Answers from the list when there is one, otherwise from the range; a rateMax of 0 means that
// there is no range either.
bool RateSettable(const InstrumentInfo &info, uint64_t rateHz)
{
    if (rateHz == 0)
        return false;
    if (!info.rates.empty())
        return std::find(info.rates.begin(), info.rates.end(), rateHz) != info.rates.end();
    if (info.rateMax == 0 || rateHz < info.rateMin || rateHz > info.rateMax)
        return false;
    // Steps count from rateMin, not from zero: with a minimum of 100 and a step of 50, 250 is
    // settable and 260 is not. A step of 0 or 1 allows every whole rate.
    return info.rateStep <= 1 || (rateHz - info.rateMin) % info.rateStep == 0;
}

// The order of the steps matters: FillRanges decides the hardware type and FillTrigger decides
// hardwareTrigger, and the rate loop reads both. The chosen indices must be valid, as
// ChooseChannels leaves them on success.
InstrumentTables BuildInstrumentTables(const InstrumentInfo &info, const int chosen[2],
                                       const std::vector<uint64_t> &timebaseRates)
{
    InstrumentTables t;
    if (info.analog.empty())
        return t;
    FillRanges(info, chosen, t);
    FillTrigger(info, chosen, t);
    FillCoupling(info, chosen, t);
    // 8-bit converters behind hardware ranges; float samples without a resolution: 16-bit
    // codes of the range.
    t.hardwareType = t.hardwareRanges ? int16_t(TRAXIS_TYPE_8BIT) : int16_t(TRAXIS_TYPE_D);

    std::vector<Candidate> rates;
    // Timebases set the rates only where the sample rate cannot be set directly. No slower rates
    // are added by averaging in that case.
    const bool timebaseDriven = !info.timebases.empty() && !info.sampleRateSettable;
    if (timebaseDriven) {
        rates = TimebaseRates(info, timebaseRates);
    } else {
        rates = DirectRates(info);
        AddSlowerByDecimation(rates, info.rates.empty() ? kSlowestRangeIntervalNs : kSlowestIntervalNs);
    }
    // The slowest first, as the program's table runs; at most what the table holds.
    std::sort(rates.begin(), rates.end(),
              [](const Candidate &a, const Candidate &b) { return a.intervalNs > b.intervalNs; });
    // The front holds the slowest rates, so an overfull list loses those and keeps the fastest.
    if (rates.size() > static_cast<size_t>(kCaptureMaxRates))
        rates.erase(rates.begin(), rates.begin() + static_cast<long>(rates.size() - kCaptureMaxRates));
    CaptureTables &c = t.capture;
    c.rateCount = static_cast<int16_t>(rates.size());
    for (size_t i = 0; i < rates.size(); ++i) {
        RatePlan plan = rates[i].plan;
        c.sweepNs[i] = static_cast<int32_t>(rates[i].intervalNs);
        c.decimation[i] = plan.decimation;
        // Type D doubles the interval with two channels: where the device can run at half
        // the rate it does, so no sample is averaged away; else pairs are averaged.
        if (t.hardwareType == TRAXIS_TYPE_D && plan.deviceRateHz % 2 == 0 &&
            RateSettable(info, plan.deviceRateHz / 2)) {
            // A 1 MHz plan gets 500 kHz here if the device accepts it, and its averaging factor
            // stays unchanged. Timebase plans never arrive here, since RateSettable refuses their
            // device rate of 0.
            plan.dualRateHz = plan.deviceRateHz / 2;
            c.dualDecimation[i] = plan.decimation;
        }
        t.rate[i] = plan;
        // Intervals shrink as i grows, so the last assignment leaves the index just past the slow
        // rates: with three of them it ends at 3. With a hardware trigger, firstBlockRate keeps
        // its initial value.
        if (!t.hardwareTrigger && c.sweepNs[i] >= kInstrumentStreamingIntervalNs)
            c.firstBlockRate = static_cast<int16_t>(i + 1);
    }
    // A zero interval marks the end of the list. With a full table it lands at index
    // kCaptureMaxRates, so the array needs one entry beyond that count.
    c.sweepNs[rates.size()] = 0;
    return t;
}

// On failure the error text is set and chosen must not be used: its first entry may already be
// written when the second name is not found.
bool ChooseChannels(const InstrumentInfo &info, const std::string &names, int chosen[2],
                    std::string &error)
{
    if (info.analog.empty()) {
        error = "the device has no analog channel";
        return false;
    }
    if (names.empty()) {
        chosen[0] = 0;
        // A device with one analog channel serves both places with it.
        chosen[1] = info.analog.size() > 1 ? 1 : 0;
        return true;
    }
    std::vector<std::string> wanted;
    size_t start = 0;
    // Running while start equals the size makes a trailing comma produce an empty name, so "A0,"
    // is refused below instead of passing as "A0". Spaces are kept as part of a name.
    while (start <= names.size()) {
        const size_t comma = names.find(',', start);
        const size_t end = comma == std::string::npos ? names.size() : comma;
        wanted.push_back(names.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Reading wanted[0] is valid because the loop above adds at least one entry.
    if (wanted.size() > 2 || wanted[0].empty() || (wanted.size() == 2 && wanted[1].empty())) {
        error = "TRAXIS_SIGROK_CHANNELS names one or two analog channels, as \"A0,A2\"";
        return false;
    }
    for (size_t w = 0; w < wanted.size(); ++w) {
        int found = -1;
        for (size_t i = 0; i < info.analog.size(); ++i)
            if (Lower(info.analog[i].name) == Lower(wanted[w]))
                found = static_cast<int>(i);
        if (found < 0) {
            std::string all;
            for (const InstrumentChannel &ch : info.analog)
                all += (all.empty() ? "" : ", ") + ch.name;
            error = "the device has no analog channel \"" + wanted[w] + "\" (it has " + all + ")";
            return false;
        }
        chosen[w] = found;
    }
    // A single name fills both places, so later code can index two channels without a special
    // case.
    if (wanted.size() == 1)
        chosen[1] = chosen[0];
    return true;
}

// Percentages beyond full scale are limited first: 150 on a 4 V range gives 4 V, and -25 on 20 V
// gives -5 V.
double TriggerLevelVolts(int16_t levelPercent, double fullScaleVolts)
{
    return std::clamp<int>(levelPercent, -100, 100) / 100.0 * fullScaleVolts;
}

// Searches from the newest line back and answers from the first line that matches, so a later
// message outweighs an earlier one. Within a line the order of the tests decides: "access" is
// reported as a permission problem even if "timeout" also occurs. The result is empty when nothing
// matches.
std::string DescribeFault(const std::vector<std::string> &logLines)
{
    for (auto it = logLines.rbegin(); it != logLines.rend(); ++it) {
        // Only the search uses the lowered copy; messages that quote the line use its original
        // spelling.
        const std::string l = Lower(*it);
        if (l.find("access") != std::string::npos || l.find("permission") != std::string::npos)
            return "no permission on the USB device: libsigrok4 installs the udev rules "
                   "/lib/udev/rules.d/60-libsigrok.rules and 61-libsigrok-plugdev.rules; add "
                   "yourself to the plugdev group, log in again and re-plug the device";
        if (l.find("firmware") != std::string::npos || l.find(".fw") != std::string::npos)
            return "the device's firmware is missing: install the package "
                   "sigrok-firmware-fx2lafw (" + *it + ")";
        if (l.find("busy") != std::string::npos)
            return "the device is busy: another program holds it";
        if (l.find("no device") != std::string::npos || l.find("no_device") != std::string::npos ||
            l.find("disconnect") != std::string::npos || l.find("connection refused") != std::string::npos ||
            l.find("timed out") != std::string::npos || l.find("timeout") != std::string::npos ||
            l.find("broken pipe") != std::string::npos || l.find("reset by peer") != std::string::npos)
            return "the device is gone (unplugged, switched off or the network is down): " + *it;
    }
    return {};
}

} // namespace traxisdrv
