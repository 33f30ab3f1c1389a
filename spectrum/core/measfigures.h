// SPDX-License-Identifier: GPL-3.0-or-later
// Every figure the program measures on a channel of a sweep (the readout table's eight, the
// pulse figures and the spectrum's distortion and noise figures), the statistics over sweeps
// since a reset, and the texts that list them. The measurements window and the headless mode
// share all of it.
#ifndef TRAXIS_SPECTRUM_CORE_MEASFIGURES_H
#define TRAXIS_SPECTRUM_CORE_MEASFIGURES_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/document.h"

class CTraxisDoc;
class SpectrumCalculator;
struct MeasurementRecord;

enum class FigureGroup : uint8_t { Table, Pulse, Spectrum, SpectrumExtra };

struct FigureInfo {
    const char *name;  // the column name of --measure and --stats
    const char *label; // the row label of the measurements window
    FigureGroup group;
};

// All figures in column order; SpectrumExtra ones (the fundamental's level) show only in the
// window.
const std::vector<FigureInfo> &MeasurementFigures();

// The spectrum the figures are taken from: 2^exponent points with window type `window`, of
// the block the spectrum window takes (from displayLoc x 50). Off: no spectrum figures.
struct SpectrumChoice {
    bool enabled = false;
    int16_t exponent = 8;
    int16_t window = 5;
};

// The figures of channel `channel` of `doc` in MeasurementFigures() order (NaN where none can
// be computed), with `table` as the readout table's record; `calc` computes the spectrum.
std::vector<double> ChannelFigures(CTraxisDoc &doc, int channel, const MeasurementRecord &table,
                                   SpectrumCalculator &calc, const SpectrumChoice &spectrum);

// One figure's statistics since the last reset; a value that could not be computed counts
// nothing (and makes `current` NaN).
struct FigureStats {
    double current;
    double min;
    double max;
    double mean;
    double sumSquares; // of the deviations from the mean
    long count = 0;

    FigureStats();
    void Add(double value);
    double Std() const; // sample standard deviation (n - 1); NaN below two values
};

class MeasurementStatistics {
public:
    MeasurementStatistics();
    void Reset();
    void Add(int channel, const std::vector<double> &figures);
    const FigureStats &At(int channel, size_t figure) const;
    long Sweeps(int channel) const { return sweeps_[channel & 1]; }

private:
    std::array<std::vector<FigureStats>, 2> stats_;
    std::array<long, 2> sweeps_{};
};

// A figure as --measure and --stats write it: "%g", or "--" for one that cannot be computed.
std::string FigureText(double value);
// Whether figure `i` is a column of --measure and --stats (with or without the spectrum).
bool IsFigureColumn(size_t i, bool spectrum);
// The --measure header's added columns and a row's added cells (each with its leading comma).
std::string FigureColumnsHeader(bool spectrum);
std::string FigureColumnCells(const std::vector<double> &figures, bool spectrum);
// The --stats text: "channel,figure,current,min,max,mean,std,count" and a row per channel in
// `channelMask` and figure.
std::string StatisticsCsv(const MeasurementStatistics &stats, uint16_t channelMask, bool spectrum);

// Collects the figures of every completed sweep of the document it is attached to (of each
// enabled channel) into its statistics.
class FigureCollector : public DocView {
public:
    FigureCollector();
    ~FigureCollector() override;
    void OnUpdate(DocView *sender, int16_t hint) override;

    // Measures what `doc` holds now and adds it as one sweep (a document read from a file).
    void CollectNow(CTraxisDoc &doc);
    // The document whose sweep completions are collected (not owned; it must outlive the
    // attachment); nullptr for none.
    void Attach(CTraxisDoc *doc);
    // Names the document the figures are of without attaching to it: the caller calls
    // CollectNow itself (a window, which must not keep a closed document alive).
    void Name(CTraxisDoc *doc)
    {
        Attach(nullptr);
        doc_ = doc;
    }
    CTraxisDoc *Document() const { return doc_; }

    SpectrumChoice spectrum;
    MeasurementStatistics stats;
    std::array<std::vector<double>, 2> latest; // figures of the last sweep per channel
    uint16_t channelMask = 0;                  // channels of the last sweep that were enabled

private:
    CTraxisDoc *doc_ = nullptr;
    bool attached_ = false;
    std::unique_ptr<SpectrumCalculator> calc_;
};

#endif
