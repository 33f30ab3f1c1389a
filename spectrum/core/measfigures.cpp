// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/core/measfigures.h"

#include <algorithm>
#include <cmath>

#include "acquisition/cformat.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_pulse.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/core/distortion.h"
#include "spectrum/core/wspecvw_plot.h"

namespace {

// Turns a finished sweep into one row of measurement figures per active channel, and keeps running
// statistics of those rows. A sweep-complete notice from the attached document starts the
// collection: the row is built from the measurement table's record, the pulse shape of the
// displayed stretch and, if enabled, a spectrum, then added to the statistics. Rows, statistics
// and CSV text share one figure order, so a figure is known by its index alone. NaN stands for a
// figure that has no value; it is kept out of the statistics and printed as "--".
constexpr double kNone = SpectrumFigures::kNone;

// The order is a contract: ChannelFigures appends its values in this sequence, and the statistics
// and CSV writers look up names by the same index. A new figure needs its row here and its value
// there at the same position.
const std::vector<FigureInfo> kFigures = {
    {"rms_v", "RMS (V)", FigureGroup::Table},
    {"dc_v", "DC (V)", FigureGroup::Table},
    {"pp_v", "Peak-peak (V)", FigureGroup::Table},
    {"peak_v", "Peak (V)", FigureGroup::Table},
    {"min_v", "Minimum (V)", FigureGroup::Table},
    {"level_db", "Level (dBm)", FigureGroup::Table},
    {"period_s", "Period (s)", FigureGroup::Table},
    {"frequency_hz", "Frequency (Hz)", FigureGroup::Table},
    {"duty_pct", "Duty cycle (%)", FigureGroup::Pulse},
    {"pos_width_s", "+Width (s)", FigureGroup::Pulse},
    {"neg_width_s", "-Width (s)", FigureGroup::Pulse},
    {"rise_s", "Rise 10-90 (s)", FigureGroup::Pulse},
    {"fall_s", "Fall 90-10 (s)", FigureGroup::Pulse},
    {"overshoot_pct", "Overshoot (%)", FigureGroup::Pulse},
    {"fund_hz", "Fundamental (Hz)", FigureGroup::Spectrum},
    {"thd_pct", "THD (%)", FigureGroup::Spectrum},
    {"thd_db", "THD (dB)", FigureGroup::Spectrum},
    {"thdn_pct", "THD+N (%)", FigureGroup::Spectrum},
    {"snr_db", "SNR (dB)", FigureGroup::Spectrum},
    {"sinad_db", "SINAD (dB)", FigureGroup::Spectrum},
    {"sfdr_db", "SFDR (dBc)", FigureGroup::Spectrum},
    {"enob_bits", "ENOB (bits)", FigureGroup::Spectrum},
    {"fund_dbm", "Fund. level (dBm)", FigureGroup::SpectrumExtra},
    {"fund_vrms", "Fund. level (V)", FigureGroup::SpectrumExtra},
};

// Infinities become NaN too, such as the THD in dB of minus infinity when the harmonics hold no
// power.
double Finite(double v)
{
    return std::isfinite(v) ? v : kNone;
}

const MeasurementRecord &TableRecord(const CTraxisDoc &doc, int channel)
{
    return documentState().liveDocument == &doc ? liveMeasurements()[static_cast<size_t>(channel & 1)]
                                                : doc.measurements[channel & 1];
}

} // namespace

const std::vector<FigureInfo> &MeasurementFigures()
{
    return kFigures;
}

std::vector<double> ChannelFigures(CTraxisDoc &doc, int channel, const MeasurementRecord &table,
                                   SpectrumCalculator &calc, const SpectrumChoice &spectrum)
{
    const int c = channel & 1;
    std::vector<double> v;
    v.reserve(kFigures.size());
    // The table's eight as the table shows them; no period found reads 0 there, and is no
    // figure here.
    v.insert(v.end(), {table.rmsVolts, table.dcVolts, table.peakToPeakVolts, table.peakVolts,
                       table.minVolts, table.levelDb,
                       table.periodSeconds > 0.0f ? double(table.periodSeconds) : kNone,
                       table.frequencyHz > 0.0f ? double(table.frequencyHz) : kNone});

    // The pulse figures over the table's stretch of the shown voltage.
    const int32_t codeCount = hardwareSelection().codeCount;
    const ShownChannel shown(doc, c, codeCount);
    // displayLoc counts steps of 50 samples, so 3 starts at sample 150; a negative location starts
    // at 0.
    const int32_t start = std::max<int32_t>(doc.sweepSettings.displayLoc, 0) * 50;
    // The sum is formed in 64 bits so that it cannot overflow before it is cut to the samples
    // available. The result can lie before start, which is why the length passed to Fill is
    // clamped to 0.
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(start) + std::max<int16_t>(doc.sweepSettings.sweepLength, 0),
                                          shown.Available());
    std::vector<float> volts;
    shown.Fill(start, std::max(end - start, 0), volts);
    const double interval = doc.sweepSettings.samplePeriodNs * 1e-9;
    const PulseFigures p = MeasurePulses(volts.data(), static_cast<int32_t>(volts.size()), interval,
                                         8.0 * shown.VoltsPerCode());
    v.insert(v.end(), {p.dutyPct, p.posWidthSeconds, p.negWidthSeconds, p.riseSeconds,
                       p.fallSeconds, p.overshootPct});

    // Stays all NaN when the spectrum is skipped, so the row keeps its full length and later
    // indices do not shift.
    SpectrumFigures s;
    // A spectrum needs a sweep of at least its points.
    if (spectrum.enabled && shown.Available() > 0 && interval > 0 &&
        calc.setExponent(spectrum.exponent) != -1) {
        calc.setWindow(spectrum.window);
        // CollectNow passes the same calculator for both channels, so averaging is switched off
        // and its count cleared before each spectrum.
        calc.averagingMode = 0;
        calc.averageCount = 0;
        std::vector<int16_t> codes;
        ComputeChannelSpectrum(calc, doc, static_cast<int16_t>(c), start, codes, volts);
        s = ComputeSpectrumFigures(calc, 1.0 / interval);
    }
    // Watts to milliwatts, then decibels: 0.001 W gives 0 dBm and 1 W gives 30 dBm. A NaN power
    // fails the comparison and yields no figure.
    const double dbm = s.fundWatts > 0 ? 10.0 * std::log10(s.fundWatts * 1000.0) : kNone;
    v.insert(v.end(), {s.fundHz, s.thdPct, s.thdDb, s.thdnPct, s.snrDb, s.sinadDb, s.sfdrDb,
                       s.enobBits, dbm, s.fundVolts});
    for (double &x : v)
        x = Finite(x);
    return v;
}

FigureStats::FigureStats() : current(kNone), min(kNone), max(kNone), mean(kNone), sumSquares(0.0) {}

void FigureStats::Add(double value)
{
    // current takes the value even when it is NaN, while count, min, max and mean cover finite
    // values only.
    current = value;
    if (!std::isfinite(value))
        return;
    // Welford's running mean and sum of squared deviations.
    ++count;
    if (count == 1) {
        // The first value must replace the initial NaNs, because std::min and std::max would keep
        // a NaN held as their first argument.
        min = max = mean = value;
        sumSquares = 0.0;
        return;
    }
    min = std::min(min, value);
    max = std::max(max, value);
    const double delta = value - mean;
    mean += delta / static_cast<double>(count);
    // One factor uses the mean before the update, the other the mean after it. Values 2, 4, 6 add
    // 2 * 1 and then 3 * 2, giving 8.
    sumSquares += delta * (value - mean);
}

double FigureStats::Std() const
{
    // Sample deviation, dividing by count - 1: a sum of 8 over three values gives 2. A single
    // value has none.
    return count >= 2 ? std::sqrt(sumSquares / static_cast<double>(count - 1)) : kNone;
}

MeasurementStatistics::MeasurementStatistics()
{
    Reset();
}

void MeasurementStatistics::Reset()
{
    for (auto &s : stats_)
        s.assign(kFigures.size(), FigureStats());
    sweeps_ = {0, 0};
}

void MeasurementStatistics::Add(int channel, const std::vector<double> &figures)
{
    std::vector<FigureStats> &s = stats_[static_cast<size_t>(channel & 1)];
    // A row shorter than the figure list counts as NaN for the rest; surplus values are ignored.
    for (size_t i = 0; i < s.size(); ++i)
        s[i].Add(i < figures.size() ? figures[i] : kNone);
    ++sweeps_[static_cast<size_t>(channel & 1)];
}

const FigureStats &MeasurementStatistics::At(int channel, size_t figure) const
{
    return stats_[static_cast<size_t>(channel & 1)].at(figure);
}

std::string FigureText(double value)
{
    return std::isfinite(value) ? FormatCString("%g", value) : std::string("--");
}

bool IsFigureColumn(size_t i, bool spectrum)
{
    if (i >= kFigures.size())
        return false;
    const FigureGroup g = kFigures[i].group;
    // SpectrumExtra figures are refused even with the spectrum on; they are collected but get no
    // CSV column or row.
    return g == FigureGroup::Table || g == FigureGroup::Pulse || (spectrum && g == FigureGroup::Spectrum);
}

std::string FigureColumnsHeader(bool spectrum)
{
    std::string text;
    // The same test as in FigureColumnCells keeps names and cells aligned. Each name brings its
    // own leading comma, so the text can follow columns already written.
    for (size_t i = 0; i < kFigures.size(); ++i)
        if (kFigures[i].group != FigureGroup::Table && IsFigureColumn(i, spectrum))
            text += std::string(",") + kFigures[i].name;
    return text;
}

std::string FigureColumnCells(const std::vector<double> &figures, bool spectrum)
{
    std::string text;
    for (size_t i = 0; i < kFigures.size(); ++i)
        if (kFigures[i].group != FigureGroup::Table && IsFigureColumn(i, spectrum))
            text += "," + FigureText(i < figures.size() ? figures[i] : kNone);
    return text;
}

std::string StatisticsCsv(const MeasurementStatistics &stats, uint16_t channelMask, bool spectrum)
{
    std::string text = "channel,figure,current,min,max,mean,std,count\n";
    for (int c = 0; c < 2; ++c) {
        // Bit 0 selects the channel printed as 1, bit 1 the one printed as 2.
        if (!(channelMask & (1u << c)))
            continue;
        for (size_t i = 0; i < kFigures.size(); ++i) {
            if (!IsFigureColumn(i, spectrum))
                continue;
            const FigureStats &s = stats.At(c, i);
            text += std::to_string(c + 1) + "," + kFigures[i].name + "," + FigureText(s.current) + "," +
                    FigureText(s.min) + "," + FigureText(s.max) + "," + FigureText(s.mean) + "," +
                    FigureText(s.Std()) + "," + std::to_string(s.count) + "\n";
        }
    }
    return text;
}

FigureCollector::FigureCollector() : calc_(std::make_unique<SpectrumCalculator>()) {}

FigureCollector::~FigureCollector()
{
    Attach(nullptr);
}

void FigureCollector::Attach(CTraxisDoc *doc)
{
    // The old document is left before the new one is joined, so while attached_ is set doc_ must
    // still be alive.
    if (doc_ && attached_)
        doc_->RemoveView(this);
    doc_ = doc;
    attached_ = doc_ != nullptr;
    if (doc_)
        doc_->AddView(this);
}

void FigureCollector::OnUpdate(DocView *, int16_t hint)
{
    if (hint == HINT_SWEEP_COMPLETE && doc_)
        CollectNow(*doc_);
}

void FigureCollector::CollectNow(CTraxisDoc &doc)
{
    channelMask = 0;
    for (int c = 0; c < 2; ++c) {
        // Cleared before the mode check, so a channel that is off shows no stale row; its
        // statistics keep their earlier sweeps.
        latest[static_cast<size_t>(c)].clear();
        if (doc.channelSettings[c].channelMode == 0)
            continue;
        channelMask = static_cast<uint16_t>(channelMask | (1u << c));
        latest[static_cast<size_t>(c)] = ChannelFigures(doc, c, TableRecord(doc, c), *calc_, spectrum);
        stats.Add(c, latest[static_cast<size_t>(c)]);
    }
}
