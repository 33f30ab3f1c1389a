// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window's geometry and numbers, free of any toolkit: the layout of the plot and
// its frequency axis, the mapping of the calculator's bins to levels and pixels with the
// automatic level scale, the cursor pairs, and the texts the window draws or shows. The window
// (CWspecView) derives from this and adds the drawing and the input.
#ifndef TRAXIS_SPECTRUM_WSPECVW_PLOT_H
#define TRAXIS_SPECTRUM_WSPECVW_PLOT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTraxisDoc;
class SpectrumCalculator;
struct ChannelSettings;

// The level labels and the readouts right-aligned 5 pixels left of the plot need this much
// room for numbers of five integer digits with their blanks, in the window's font. A window
// whose texts grow longer widens its margin (CWspecView).
constexpr int16_t kSpectrumPlotLeft = 90;
// The room right of the plot for the cursor table, likewise widened for longer texts.
constexpr int16_t kSpectrumTableMargin = 140;
// The scroll area beyond the plot's width: both margins as a window starts with them.
constexpr int16_t kSpectrumMarginsWidth = kSpectrumPlotLeft + kSpectrumTableMargin;
constexpr int16_t kSpectrumPlotTop = 60;
constexpr int16_t kSpectrumPlotHeight = 600;

// Pixel positions of the ticks of one decade on the logarithmic axis (128 pixels a decade).
extern const std::array<int16_t, 10> kDecadeTicks;
// 10^((i + 0.5) / 128) for i = 1..127, entry 0 = 1.0: frequencies of the pixels of a decade.
const std::array<float, 128> &AntilogTable();
// Level correction of an FFT size (exponent 8..13) and window type (0..5), as a power ratio.
float LevelCorrectionFor(int16_t exponent, int16_t windowType);
// The correction in force: the last spectrum window laid out sets it for all of them.
float &currentLevelCorrection();

// The level in dBm of a power in milliwatts, as the dB scale shows it (finite for any power).
float decibels(float milliwatts);

// The window a new spectrum window starts with (Blackman-Harris).
constexpr int16_t kFirstSpectrumWindow = 5;

// Sweep length the live document gets for FFT size index 0..5 (256 .. 8192 points).
int16_t SweepLengthForSize(int16_t sizeIndex);
// Raises the sweep length of `doc`, when it is the live and current document, to the length
// for 2^exponent points; a longer sweep is kept.
void RaiseSweepLengthForSpectrum(CTraxisDoc &doc, int16_t exponent);

// Plot width in pixels for the number of bins drawn.
int16_t SpectrumPlotWidth(int16_t binsShown, int16_t logFrequency);

// The one-pixel-per-code block that compute() reads: fftSize codes of `channel` from sample
// displayLoc x 50, kept inside the document's buffer and the samples it holds. When fewer
// than fftSize samples are held the block is completed with zeros in `scratch`.
const int16_t *SpectrumInputBlock(const CTraxisDoc &doc, int16_t channel, int32_t location,
                                  int16_t fftSize, std::vector<int16_t> &scratch);

// Sets the calculator's input scaling from a channel's settings (a calibration gain of 0.0 is
// replaced by 1.0 in the settings themselves); codeCount codes span the full scale.
void ApplySpectrumScaling(SpectrumCalculator &calc, ChannelSettings &channel, int32_t codeCount);

// Scales the calculator for `channel` of `doc` and computes the spectrum of the block that
// SpectrumInputBlock takes from `location`. A channel in Invert or ADD mode gives the spectrum
// of the voltage it shows, on its own range's 0-dB reference. Returns binPower.
float *ComputeChannelSpectrum(SpectrumCalculator &calc, CTraxisDoc &doc, int16_t channel,
                              int32_t location, std::vector<int16_t> &codeScratch,
                              std::vector<float> &voltScratch);

struct PlotRect {
    int16_t left = kSpectrumPlotLeft;
    int16_t top = kSpectrumPlotTop;
    int16_t right = kSpectrumPlotLeft + 512;
    int16_t bottom = kSpectrumPlotTop + kSpectrumPlotHeight;
};

// Cursors of one trace: pair 1 and pair 2, pixels from the plot's left and top edge.
struct SpectrumCursorSet {
    int16_t cursorX[2] = {-1, -1};
    int16_t cursorY[2] = {-1, -1};
    float cursorFrequency[2] = {0.0f, 0.0f};
    float cursorLevel[2] = {0.0f, 0.0f};
};

class SpectrumPlot {
public:
    SpectrumPlot() = default;
    virtual ~SpectrumPlot() = default;

    // Rebuilds the plot for the settings: widths, arrays, frequency axis, cursors unset, level
    // scale back to its start; resets the calculator's averaging and sets its size and window.
    void LayoutPlot(int32_t samplePeriodNs, int16_t readoutChannel, SpectrumCalculator &calc);
    // Turns the calculator's result into levels and pixels of trace `readoutChannel`, with
    // the band and distortion figures. True when the level scale changed (cursors placed
    // again at their pixels; the window must then refresh the cursor texts).
    bool MapLevels(SpectrumCalculator &calc, int16_t readoutChannel);
    // Takes a new sample interval over for the frequency axis (the Nyquist frequency, the
    // axis ends, the points of a logarithmic axis) and places every cursor again at its
    // pixels, so that its frequency follows. The window calls it for a spectrum of samples
    // taken at that interval. False when the interval is the one the axis already has.
    bool FollowSamplePeriod(int32_t samplePeriodNs);

    // Places pair a (0, 1) of `channel` from offsets (u, v) to the plot's top left corner.
    void PlacePair(int16_t channel, int a, int u, int v);
    // Moves the active pair one pixel: direction 0 left, 1 up, 2 right, 3 down. False when
    // nothing was to be moved.
    bool MoveActivePair(int16_t channel, int direction);

    // Texts of the status panes for pair a: X cursor, then Y cursor.
    std::string StatusTextX(int16_t channel, int a) const;
    std::string StatusTextY(int16_t channel, int a) const;
    // Axis labels.
    std::string NyquistLabel() const;
    std::string LevelTopLabel() const;
    std::string LevelBottomLabel() const;
    static std::string AveragingModeLabel(int16_t averagingMode);
    static std::string AverageCountText(int16_t averagingMode, int16_t averageCount);
    // The left readouts: "BW" label and value, "Dist." label and value.
    std::string BandLabel() const;
    std::string BandValueText() const;
    std::string DistortionLabel() const;
    std::string DistortionValueText() const;
    // The clipboard text of the calculator's current spectrum: frequency and watts per bin.
    std::string SpectrumText(const SpectrumCalculator &calc) const;

    // Moves the plot sideways to start `left` pixels in: everything drawn on or about it
    // (traces, cursors, labels) is placed relative to it and follows.
    void MovePlotTo(int16_t left);

    // x of point i of a trace, relative to the window's logical origin.
    int TracePointX(int i) const;
    // Points a trace has on this axis.
    int TracePointTotal() const;

    // View settings.
    int16_t dbScale = 1;
    int16_t logFrequency = 0;
    int16_t phaseShown = 0;
    int16_t rangeSelection = 0;
    int16_t exponentSetting = 8;
    int16_t windowSetting = kFirstSpectrumWindow;
    int16_t binsShown = 128;

    // Layout and plot state.
    int16_t plotWidth = 512;
    int16_t plotHeight = kSpectrumPlotHeight;
    int16_t pixelsPerBin = 4;
    // The room left of the plot (where it starts) and right of it; each only ever grows.
    int16_t leftMargin = kSpectrumPlotLeft;
    int16_t rightMargin = kSpectrumTableMargin;
    PlotRect plotRect;
    std::vector<int16_t> traceY[3]; // CH 1, CH 2, phase: offsets from the plot top
    std::vector<float> displayValues;
    std::vector<float> phaseValues;
    std::vector<int16_t> binToPoint;
    std::vector<int16_t> pointX;
    int16_t pointCount = 0;
    int16_t traceShown[4] = {0, 0, -1, -1};
    float nyquistFrequency = 0.0f;
    int32_t axisPeriodNs = 0; // the sample interval the frequency axis was made for
    float frequencyTop = 0.0f;
    float frequencyBottom = 0.0f;
    float levelTop = 0.0f;
    float levelBottom = 1.0f;
    float previousTop = -1.0f;
    float previousBottom = -2.0f;
    float referenceLevel = 0.0f;
    int16_t bottomRaiseCount = 0;
    int32_t location = 0;
    int32_t lastLocation = 0;
    int16_t mappedPoints = 0;
    int16_t tracesSuppressed = 0;
    int16_t relayoutPending = 0;
    int16_t lastChannel = 0;

    // Cursors: CH 1, CH 2 and the phase trace.
    SpectrumCursorSet cursors[3];
    int16_t activeCursorPair = 0;
    int16_t drawnCursorLines[4] = {-1, -1, -1, -1}; // x of X1, X2; y of Y1, Y2
    float bandValue = 0.0f;
    int16_t bandValid = 0;
    float distortion = 0.0f;
    int16_t distortionValid = 0;
    int16_t focusLost = 0;

private:
    void setFrequencyAxis(int32_t samplePeriodNs);
    void buildLogAxis();
    void computeBandFigures(SpectrumCalculator &calc, int16_t readoutChannel);
    float levelScaleDb(float smallest);
};

#endif
