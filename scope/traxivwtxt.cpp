// SPDX-License-Identifier: GPL-3.0-or-later
// The text around the scope graticule (time labels, readout table, sweep stamp) and
// printing of the scope view.
#include "scope/traxivw.h"

#include "acquisition/cformat.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "files/logfiles.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// "%7.3f" of a time in the unit its size calls for, with the caller's padding around it.
std::string windowTimeText(double t, bool padLeft)
{
    // Microseconds are the fallback, so zero and negative times, which fail both tests below,
    // print as uSec. A t of 0.0025 passes the second test and prints as "  2.500 mSec".
    double value = t * 1e6;
    const char *unit = "uSec";
    if (t >= 1.0) {
        value = t;
        unit = "Sec";
    } else if (t >= 0.001) {
        value = t * 1000.0;
        unit = "mSec";
    }
    char text[64];
    // The six blanks go on the inner side of each label: after the left-aligned start time, before
    // the right-aligned end time.
    if (padLeft)
        FormatC(text, sizeof text, "      %7.3f %s", value, unit);
    else
        FormatC(text, sizeof text, "%7.3f %s      ", value, unit);
    return text;
}

// The cells of a channel that is off: "OFF" where the coupling stands, blanks elsewhere, as
// wide as the widest figure of the column.
const std::string kOffCell = std::string(" OFF") + std::string(16, ' ');
const std::string kBlankCell(20, ' ');

// A text that fills its whole array has no terminating zero; strnlen then stops at size instead of
// reading on.
std::string fixedText(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

// The text of one cell of the table, made anew only when what it shows changes: the settings
// and many figures stay the same from sweep to sweep, and formatting costs more than the rest
// of a text left out where it stands.
class CellText {
public:
    template <typename Make> const std::string &Get(uint64_t key, Make make)
    {
        if (!valid_ || key != key_) {
            text_ = make();
            key_ = key;
            valid_ = true;
        }
        return text_;
    }

private:
    bool valid_ = false;
    uint64_t key_ = 0;
    std::string text_;
};

uint64_t FigureKey(float value) { return std::bit_cast<uint32_t>(value); }

// Row `row` of the column of channel `w` (0 or 1), from `cache` where it still holds.
const std::string &TableCell(CellText &cache, int row, int w, const ChannelSettings &channel,
                             const MeasurementRecord &m)
{
    static const std::string ac = " AC ", dc = " DC ";
    switch (row) {
    case 0:
        return cache.Get(0, [w] {
            char number[16];
            FormatC(number, sizeof number, "%5d", w + 1);
            return std::string(number);
        });
    case 1: {
        const uint64_t key = channel.FullScaleMv() |
                             static_cast<uint64_t>(static_cast<uint16_t>(channel.ProbeFactor())) << 16 |
                             static_cast<uint64_t>(static_cast<uint16_t>(hardwareSelection().typeTag)) << 32;
        return cache.Get(key, [&channel] { return VoltsPerDivisionText(channel); });
    }
    case 2: return channel.coupling ? dc : ac;
    case 8:
        return cache.Get(FigureKey(m.levelDb), [v = m.levelDb] {
            char level[32];
            FormatC(level, sizeof level, "%7.2f dB  ", static_cast<double>(v));
            return std::string(level);
        });
    case 9: return cache.Get(FigureKey(m.periodSeconds), [v = m.periodSeconds] { return FormatTime(v); });
    case 10: return cache.Get(FigureKey(m.frequencyHz), [v = m.frequencyHz] { return FormatFrequency(v); });
    default: break;
    }
    const float volts[] = {m.rmsVolts, m.peakToPeakVolts, m.peakVolts, m.minVolts, m.dcVolts};
    const float v = volts[std::clamp(row - 3, 0, 4)];
    return cache.Get(FigureKey(v), [v] { return FormatVolts(v); });
}

} // namespace

// A division spans 50 samples. With 2000000 ns per sample that is 1e8 ns, which two passes of the
// loop bring to 100 with unit 2, giving "Sweep Rate ms/div   100".
std::string SweepRateText(int32_t samplePeriodNs)
{
    float r = static_cast<float>(samplePeriodNs) * 50.0f;
    int unit = 0;
    while (r >= 1000.0f) {
        r *= 0.001f;
        ++unit;
    }
    static const char *const formats[] = {"Sweep Rate ns/div %5d   ", "Sweep Rate us/div %5d   ",
                                          "Sweep Rate ms/div %5d   ", "Sweep Rate s/div %5d   "};
    char text[64];
    // The index is held at the last format. The longest int32_t period comes to about 107 s per
    // division, so seconds are enough. The cast is needed for %5d and drops any fraction.
    FormatC(text, sizeof text, formats[std::min(unit, 3)], static_cast<int>(r));
    return text;
}

std::string VoltsPerDivisionText(const ChannelSettings &channel)
{
    const unsigned fs = channel.FullScaleMv();
    // At the probe's tip, as every voltage of the table: the graticule reads in these units.
    const unsigned long long mv = static_cast<unsigned long long>(hardwareSelection().typeTag == 1 ? fs / 3 : fs / 5) *
                                  static_cast<unsigned long long>(std::max<int16_t>(channel.ProbeFactor(), 1));
    char text[32];
    if (mv < 1000)
        FormatC(text, sizeof text, "0.%3.3llu", mv);
    else
        FormatC(text, sizeof text, "%3llu", mv / 1000);
    return text;
}

// Measures the font selected at the time of the call, so select the text font first. A 16-unit
// font gives lines of 18, or 50 when printing with spreadInPrint.
int ReadoutLineHeight(const CDC &dc, bool spreadInPrint)
{
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return tm.tmHeight * (spreadInPrint && dc.IsPrinting() ? 3 : 1) + 2;
}

std::string LogLineName(const CTraxisDoc &doc)
{
    // The live document shows the series being written; a document read from a file its own
    // name, whatever the live one is doing.
    if (documentState().liveDocument == &doc || doc.isLive)
        return sweepCycle().loggingOn ? logFileState().logBaseName : std::string();
    return doc.GetPathName();
}

int LogLineRight(CDC &dc, const CRect &rect, const CTraxisDoc &doc)
{
    dc.SelectStockObject(ANSI_FIXED_FONT);
    const std::string name = LogLineName(doc);
    const size_t end = name.find_last_not_of(' ');
    if (end == std::string::npos)
        return rect.left;
    return rect.left + dc.GetTextExtent(std::string_view(name).substr(0, end + 1)).cx;
}

void DrawReadoutTable(const CTraxisDoc &doc, CDC &dc, const CRect &rect, bool spreadInPrint)
{
    const unsigned oldAlign = dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.SelectStockObject(ANSI_FIXED_FONT);
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    const int lineH = ReadoutLineHeight(dc, spreadInPrint);

    // Padded with blanks: a shorter name wipes a longer one shown before.
    std::string logLine = LogLineName(doc);
    if (logLine.size() < 66)
        logLine.append(66 - logLine.size(), ' ');
    dc.TextOut(rect.left, rect.top - lineH, logLine);
    thread_local CellText sweepRate;
    const int32_t period = doc.sweepSettings.samplePeriodNs;
    dc.TextOut(rect.left, rect.top - 2 * lineH,
               sweepRate.Get(static_cast<uint32_t>(period), [period] { return SweepRateText(period); }));

    static const char *const labels[] = {"Chan", "V/Div", "Input", "Vrms", "Vpp ", "Vpk ",
                                         "Vmin", "Vdc ",  "VdB ",  "Per.", "Freq"};
    for (int row = 0; row < 11; ++row)
        dc.TextOut(rect.left, rect.bottom + lineH * (row + 1), labels[row]);

    const bool live = documentState().liveDocument == &doc;
    thread_local CellText cellTexts[2][11];
    for (int w = 0; w < 2; ++w) {
        const MeasurementRecord &m = live ? liveMeasurements()[static_cast<size_t>(w)] : doc.measurements[w];
        const ChannelSettings &channel = doc.channelSettings[w];
        CellText *cache = cellTexts[w];
        const int x = rect.left + 200 * (w + 1);
        // A channel switched off is neither acquired nor drawn: its column says so and shows
        // no figures, the blanks wiping what it showed before.
        const bool off = channel.channelMode == MODE_OFF;
        for (int row = 0; row < 11; ++row) {
            const std::string &cell = !off || row == 0 ? TableCell(cache[row], row, w, channel, m)
                                      : row == 2       ? kOffCell
                                                       : kBlankCell;
            dc.TextOut(x, rect.bottom + lineH * (row + 1), cell);
        }
    }

    dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    const std::string stamp = fixedText(doc.sweepTimeText, sizeof doc.sweepTimeText) + ", " +
                              fixedText(doc.sweepDateText, sizeof doc.sweepDateText);
    dc.TextOut(rect.left + (rect.right - rect.left) / 2, rect.top, stamp);

    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
}

void CTraxisView::windowTimes(double &tStart, double &tEnd) const
{
    // Without a document both times stay 0, and DrawLabels still prints them.
    tStart = tEnd = 0.0;
    const CTraxisDoc *doc = GetDocument();
    if (!doc)
        return;
    const SweepSettings &sweep = doc->sweepSettings;
    tStart = static_cast<double>(sweep.samplePeriodNs) * windowStart * 1e-9 + static_cast<double>(sweep.delaySeconds);
    // Each column covers 1/expansion of a sample, and an expansion of 0 counts as 1. With 2000000
    // ns, windowStart 100, no delay, 500 columns and expansion 2, the window runs from 0.2 s to
    // 0.7 s.
    tEnd = static_cast<double>(sweep.samplePeriodNs) / std::max<uint16_t>(expansion, 1) * windowColumns * 1e-9 + tStart;
}

void CTraxisView::DrawLabels(CDC &dc, const CRect &rect)
{
    const unsigned oldAlign = dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.SelectStockObject(ANSI_VAR_FONT);
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    double tStart = 0.0, tEnd = 0.0;
    windowTimes(tStart, tEnd);
    dc.TextOut(rect.left, rect.top - 2, windowTimeText(tStart, false));
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(rect.right, rect.top - 2, windowTimeText(tEnd, true));
    if (const CTraxisDoc *doc = GetDocument())
        DrawReadoutTable(*doc, dc, rect);
    // After DrawReadoutTable the device context has the fixed font but still the right-bottom
    // alignment set above, so the order of these calls matters.
    DrawCursorReadouts(dc, rect);
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
}

bool CTraxisView::OnPreparePrinting(CPrintInfo &info)
{
    // The hold starts before the print dialog opens. Each hold needs its EndPrintHold, either here
    // on failure or in OnEndPrinting after a print.
    BeginPrintHold();
    if (DoPreparePrinting(info))
        return true;
    // A cancelled print never reaches OnEndPrinting; acquisition must not stay held.
    EndPrintHold();
    return false;
}

void CTraxisView::OnBeginPrinting(CDC &, CPrintInfo &) {}

void CTraxisView::OnPrint(CDC &dc, CPrintInfo &info)
{
    const int w = info.rectDraw.right;
    const int h = info.rectDraw.bottom;
    // A 600 x 900 area (6 x 9 inches) centred on the page.
    CPoint origin{-((w - 600) / 2), (900 - h) / 2};
    const CPoint old = dc.GetWindowOrg();
    const CRect area{0, 0, 600, 900};
    auto unite = [](const CRect &a, const CRect &b) {
        if (b.left >= b.right || b.top >= b.bottom)
            return a;
        return CRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
    };
    CRect page = info.rectDraw;
    CRect need = unite(area, DrawnExtent(dc));
    if (need.left < page.left + origin.x || need.top < page.top + origin.y || need.right > page.right + origin.x ||
        need.bottom > page.bottom + origin.y) {
        // A page too small for the picture (a landscape sheet is less than 9 inches high) would
        // cut it off: it is laid out at a lower resolution instead, texts and all, until the
        // area and all that is drawn around it fit, and centred.
        double scale = 1;
        for (int round = 0; round < 4 && (need.Width() > page.Width() || need.Height() > page.Height()); ++round) {
            scale *= 0.99 * std::min(double(page.Width()) / need.Width(), double(page.Height()) / need.Height());
            dc.SetResolutionScale(scale);
            OnPrepareDC(dc, &info);
            const CPoint a = dc.DPtoLP({0, 0});
            const CPoint b = dc.DPtoLP({dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)});
            page = {a.x, a.y, b.x, b.y};
            need = unite(area, DrawnExtent(dc));
        }
        origin = {(need.left + need.right) / 2 - (page.left + page.right) / 2,
                  (need.top + need.bottom) / 2 - (page.top + page.bottom) / 2};
    }
    dc.SetWindowOrg(origin.x, origin.y);
    OnDraw(dc);
    dc.SetWindowOrg(old.x, old.y);
}

void CTraxisView::OnEndPrinting(CDC &, CPrintInfo &) { EndPrintHold(); }
