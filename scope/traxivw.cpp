// SPDX-License-Identifier: GPL-3.0-or-later
// The scope view's update protocol, graticule, markers and traces.
#include "scope/traxivw.h"

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "scope/core/vcalcs_shown.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kPlotWidth = 500;
constexpr int kPlotHeight = 240;
// The X-Y square starts this far right of the graticule's left edge.
constexpr int kXYLeft = 130;

int verticalDivisions() { return hardwareSelection().typeSelector == 0 ? 6 : 10; }

int16_t toInt16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

} // namespace

CTraxisView::CTraxisView(QWidget *parent) : CScrollView(parent)
{
    try {
        for (auto &buffer : traceBuffers)
            buffer.assign(kTraceBufferColumns, 0);
    } catch (const std::bad_alloc &) {
        EndProgramNow(-2);
    }
    SetScrollSizes(MM_TEXT, {700, 500});
}

CTraxisView::~CTraxisView()
{
    if (!destroyed_)
        OnDestroy();
}

CTraxisDoc *CTraxisView::GetDocument() const { return dynamic_cast<CTraxisDoc *>(CScrollView::GetDocument()); }

void CTraxisView::OnPrepareDC(CDC &dc, CPrintInfo *info)
{
    CScrollView::OnPrepareDC(dc, info);
    const CPoint scroll = GetDeviceScrollPosition();
    scrollOffset = {-scroll.x, -scroll.y};
    dc.SetViewportOrg(scrollOffset.x, scrollOffset.y);
    plotOrigin = {kGraticule.left, kGraticule.top};
    if (info) {
        // One logical unit is 0.01 inch on paper; y still grows downwards.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(700, -500);
        const int32_t vx = static_cast<int32_t>(dc.GetDeviceCaps(LOGPIXELSX)) * 700 * 1 / 100;
        const int32_t vy = static_cast<int32_t>(dc.GetDeviceCaps(LOGPIXELSY)) * (-500) * 1 / 100;
        dc.SetViewportExt(vx, vy);
    }
}

void CTraxisView::OnInitialUpdate()
{
    SetScrollSizes(MM_TEXT, {700, 500});
    CScrollView::OnInitialUpdate();
}

void CTraxisView::OnUpdate(DocView *, int16_t hint)
{
    update(hint);
    // The log line changes with a completed sweep or a redraw.
    if (hint != HINT_NEW_SAMPLES && hint != HINT_SWEEP_START)
        fitScrollWidth();
}

void CTraxisView::fitScrollWidth()
{
    int need = 0;
    {
        CClientDC dc(this);
        OnPrepareDC(dc, nullptr);
        if (const CTraxisDoc *doc = GetDocument())
            need = (LogLineRight(dc, kGraticule, *doc) + 2 + 9) / 10 * 10; // 2 pixels clear, steps of 10
    }
    const CSize total = GetTotalSize();
    if (need > total.cx)
        SetScrollSizes(MM_TEXT, {std::min(need, 10000), total.cy}); // a new surface, repainted
}

void CTraxisView::update(int16_t hint)
{
    CTraxisDoc *doc = GetDocument();
    if (doc)
        for (int j = 0; j < 2; ++j)
            traceModes[j] = static_cast<int16_t>(doc->channelSettings[j].channelMode - 1);

    if (hint == HINT_REDRAW) {
        const int slot = readoutSlot();
        for (int w = 0; w < 2; ++w)
            PlaceCursor(w, cursorPixels[slot][w].x, cursorPixels[slot][w].y);
        UpdateCursorPanes(0);
        UpdateCursorPanes(1);
        redrawPending = 1;
        Invalidate(true);
        return;
    }

    CClientDC dc(this);
    OnPrepareDC(dc, nullptr);
    if (hint == HINT_SWEEP_START) {
        drawnFrom = drawnTo = 0;
        SettingsState &settings = settingsState();
        if (settings.settingsChanged) {
            ErasePass(dc);
            settings.settingsChanged = 0;
        } else if (sweepCycle().eraseEachSweep) {
            redrawPending = 1;
        }
        return;
    }
    if (hint == HINT_SWEEP_COMPLETE && redrawPending && quickSweep(dc))
        return;
    memo_.valid = false;
    if (hint == HINT_SWEEP_COMPLETE && doc)
        DrawReadoutTable(*doc, dc, kGraticule);
    commonTail(dc, hint);
}

void CTraxisView::marks(int16_t out[7]) const
{
    std::copy(std::begin(drawnCursorX), std::end(drawnCursorX), out);
    std::copy(std::begin(drawnCursorY), std::end(drawnCursorY), out + 2);
    std::copy(std::begin(drawnMarkerY), std::end(drawnMarkerY), out + 4);
}

void CTraxisView::setMarks(const int16_t in[7])
{
    std::copy(in, in + 2, drawnCursorX);
    std::copy(in + 2, in + 4, drawnCursorY);
    std::copy(in + 4, in + 7, drawnMarkerY);
}

bool CTraxisView::quickSweep(CClientDC &dc)
{
    CTraxisDoc *doc = GetDocument();
    int16_t entry[7];
    marks(entry);
    const uint16_t e = std::max<uint16_t>(expansion, 1);
    // The plain order is the readout table, the erase, the new samples and their drawing; the
    // samples can come before the erase, which reads only the old rows (kept aside for it).
    if (!drawingShortcuts().unchangedColumns || !doc || xyMode || traceModes[2] >= 0 || traceModes[3] >= 0 ||
        drawnExpansion != e)
        return false;
    const bool known = memo_.valid && memo_.generation == SurfaceGeneration() && memo_.modes == traceModes &&
                       memo_.expansion == e && std::equal(entry, entry + 7, memo_.marksAfter) &&
                       std::equal(memo_.marksBefore, memo_.marksBefore + 7, memo_.marksAfter) &&
                       memo_.colours == traceColours && memo_.background == dc.GetBkColor() &&
                       memo_.traces[0] == traceBuffers[0] && memo_.traces[1] == traceBuffers[1];
    memo_.valid = false;
    // The readout table comes first; over the plot it would stand on pixels left in place.
    dc.SetWatchRect(kGraticule);
    DrawReadoutTable(*doc, dc, kGraticule);
    const bool textOverPlot = dc.WatchHit();
    dc.SetWatchRect({});
    for (int j = 0; j < 2; ++j)
        before_[j] = traceBuffers[j];
    fillWindow();
    const int columns = kPlotWidth / e;
    const bool whole = drawnFrom == 0 && drawnTo / e == columns;
    columns_.clear();
    if (known && whole && !textOverPlot) {
        const int last = std::min(e > 1 ? columns : columns - 1, kTraceBufferColumns - 1);
        auto x = [&](int k) { return dc.ToSurface({plotOrigin.x + std::clamp(k, 0, last) * e, 0}).x; };
        for (int k = 0; k <= last; ++k) {
            const bool moved = (traceModes[0] >= 0 && before_[0][k] != traceBuffers[0][k]) ||
                               (traceModes[1] >= 0 && before_[1][k] != traceBuffers[1][k]);
            if (!moved)
                continue;
            AddRedrawColumns(columns_, x(k - 1), x(k + 1) + 1);
        }
    }
    const bool partial = known && whole && !textOverPlot;
    auto clip = [&](bool on) { ClipToRedrawColumns(dc, columns_, on); };
    for (int j = 0; j < 2; ++j)
        std::swap(traceBuffers[j], before_[j]);
    clip(partial);
    ErasePass(dc);
    clip(false);
    int16_t after[7];
    marks(after);
    bool redone = false;
    if (partial && !std::equal(after, after + 7, memo_.marksAfter)) {
        // The marks moved after all: the whole erase, as if nothing were known.
        setMarks(entry);
        drawnExpansion = e;
        ErasePass(dc);
        redone = true;
    }
    for (int j = 0; j < 2; ++j)
        std::swap(traceBuffers[j], before_[j]);
    redrawPending = 0;
    clip(partial && !redone);
    drawFilled(dc);
    clip(false);
    if (whole && !textOverPlot) {
        rememberSweep(dc);
        memo_.generation = dc.GenerationWhenDone();
    }
    std::copy(entry, entry + 7, memo_.marksBefore);
    return true;
}

void CTraxisView::rememberSweep(CDC &dc)
{
    memo_.valid = true;
    memo_.traces[0] = traceBuffers[0];
    memo_.traces[1] = traceBuffers[1];
    memo_.modes = traceModes;
    memo_.expansion = std::max<uint16_t>(expansion, 1);
    marks(memo_.marksAfter);
    memo_.colours = traceColours;
    memo_.background = dc.GetBkColor();
}

void CTraxisView::commonTail(CDC &dc, int16_t hint)
{
    if (redrawPending) {
        ErasePass(dc);
        redrawPending = 0;
    }
    if (hint == HINT_LOCATION)
        windowReset(dc);
    fillWindow();
    drawFilled(dc);
}

void CTraxisView::windowReset(CDC &dc)
{
    if (const CTraxisDoc *doc = GetDocument()) {
        // A location read from a file may be anything; the window stays where samples can be.
        const int loc = std::clamp<int>(doc->sweepSettings.displayLoc, 0, 65535 / 50 - 10);
        windowStart = static_cast<uint16_t>(loc * 50);
    }
    ErasePass(dc);
    redrawPending = 0;
    drawnFrom = drawnTo = 0;
    DrawLabels(dc, kGraticule);
    DrawMarkers(dc);
    DrawCursors(dc);
}

// Converts the samples that arrived inside the window since the last fill into plot rows.
void CTraxisView::fillWindow()
{
    const CTraxisDoc *doc = GetDocument();
    if (!doc)
        return;
    const int32_t windowEnd = static_cast<int32_t>(windowStart) + windowColumns;
    // Channel 1's counters serve both channels; neither buffer is read past its end.
    const int32_t available =
        std::min({static_cast<int32_t>(std::max<int16_t>(doc->samplesRead[0], 0)), doc->BufferCapacity(0),
                  doc->BufferCapacity(1)});
    const int32_t first = std::max<int32_t>(windowStart, std::max<int16_t>(doc->samplesShown[0], 0));
    const int32_t last = std::min(windowEnd, available);
    if (last <= first)
        return;
    const SampleToYRule sampleToY = hardwareSelection().sampleToY;
    const int16_t vert0 = doc->channelSettings[0].vertPos;
    const int16_t vert1 = doc->channelSettings[1].vertPos;
    // Each channel's trace shows its shown voltage in its own frame: for ON the samples, for
    // Invert and ADD the code of the shown voltage, held to the codes a sample can take so
    // that only the drawing clips it.
    const ShownChannel shown[2] = {ShownChannel(*doc, 0, hardwareSelection().codeCount),
                                   ShownChannel(*doc, 1, hardwareSelection().codeCount)};
    const auto codeAt = [&shown](int j, int32_t i) -> int16_t {
        if (!shown[j].Derived())
            return static_cast<int16_t>(shown[j].Code(i));
        const float code = shown[j].Code(i);
        return std::isfinite(code) ? static_cast<int16_t>(std::clamp(std::lround(code), -32768L, 32767L))
                                   : int16_t{0};
    };
    for (int32_t i = first; i < last; ++i) {
        const size_t k = static_cast<size_t>(i - windowStart);
        if (xyMode) {
            traceBuffers[0][k] = toInt16(sampleToY(codeAt(0, i), kPlotHeight) - vert0);
            const int16_t negated = toInt16(-static_cast<int>(codeAt(1, i)));
            traceBuffers[1][k] = toInt16(sampleToY(negated, kPlotHeight) + vert1 + kXYLeft);
            continue;
        }
        for (int j = 0; j < 2; ++j) {
            if (traceModes[j] < 0)
                continue;
            const int16_t base = toInt16(kPlotHeight - doc->channelSettings[j].vertPos);
            traceBuffers[j][k] = static_cast<int16_t>(std::clamp<int>(sampleToY(codeAt(j, i), base), 0, kPlotHeight));
        }
    }
    drawnFrom = drawnTo;
    drawnTo = static_cast<uint16_t>(last - windowStart);
}

void CTraxisView::drawFilled(CDC &dc)
{
    if (drawnFrom >= drawnTo)
        return;
    const unsigned e = std::max<uint16_t>(expansion, 1);
    const int hi = static_cast<int>(drawnTo / e);
    int lo = static_cast<int>(drawnFrom / e);
    if (lo > 0)
        --lo; // join the new stretch to the old one
    if (xyMode) {
        dc.SelectPen({PS_SOLID, 0, traceColours[0]});
        DrawXYRange(dc, lo, hi);
        return;
    }
    for (int slot = 0; slot < 2; ++slot)
        if (traceModes[slot] >= 0) {
            dc.SelectPen({PS_SOLID, 0, traceColours[slot]});
            DrawTraceRange(dc, slot, lo, hi, static_cast<int>(e));
        }
}

// Draws with the selected pen. Column k lies k * step right of the graticule's left edge;
// `toColumn` itself is drawn when step > 1.
void CTraxisView::DrawTraceRange(CDC &dc, int slot, int fromColumn, int toColumn, int step)
{
    const std::vector<int16_t> &buffer = traceBuffers[static_cast<size_t>(slot & 3)];
    const int last = std::min(step > 1 ? toColumn : toColumn - 1, kTraceBufferColumns - 1);
    if (fromColumn < 0 || fromColumn > last)
        return;
    auto point = [&](int k) { return CPoint{plotOrigin.x + k * step, plotOrigin.y + buffer[static_cast<size_t>(k)]}; };
    const std::span<const CDC::ColumnRange> clip = dc.GetClipColumns();
    if (clip.empty() || dc.GetPen().style != PS_SOLID || dc.GetMapMode() != MM_TEXT) {
        dc.MoveTo(point(fromColumn).x, point(fromColumn).y);
        for (int k = fromColumn + 1; k <= last; ++k)
            dc.LineTo(point(k).x, point(k).y);
        return;
    }
    // Only the segments that reach into the columns drawn: a solid segment sets the same pixels
    // whether the one before it was drawn or not. Segment k - 1 to k can set the surface
    // columns from that of point k - 1 to that of point k, both included.
    const int x0 = dc.ToSurface({plotOrigin.x + fromColumn * step, 0}).x - fromColumn * step;
    size_t range = 0;
    bool joined = false;
    for (int k = fromColumn + 1; k <= last; ++k) {
        const int left = x0 + (k - 1) * step, right = x0 + k * step;
        while (range < clip.size() && clip[range].right <= left)
            ++range;
        if (range == clip.size())
            break;
        if (right < clip[range].left) {
            joined = false;
            continue;
        }
        if (!joined)
            dc.MoveTo(point(k - 1).x, point(k - 1).y);
        dc.LineTo(point(k).x, point(k).y);
        joined = true;
    }
}

// Points fromPoint .. toPoint - 1 of the X-Y figure, with the selected pen.
void CTraxisView::DrawXYRange(CDC &dc, int fromPoint, int toPoint)
{
    const int last = std::min(toPoint - 1, kTraceBufferColumns - 1);
    if (fromPoint < 0 || fromPoint > last)
        return;
    const auto &ys = traceBuffers[0];
    const auto &xs = traceBuffers[1];
    dc.MoveTo(plotOrigin.x + xs[static_cast<size_t>(fromPoint)], plotOrigin.y + ys[static_cast<size_t>(fromPoint)]);
    for (int k = fromPoint + 1; k <= last; ++k)
        dc.LineTo(plotOrigin.x + xs[static_cast<size_t>(k)], plotOrigin.y + ys[static_cast<size_t>(k)]);
}

void CTraxisView::OnDraw(CDC &dc)
{
    DrawMarkers(dc);
    DrawGrid(dc);
    DrawLabels(dc, kGraticule);
    // The frame after the texts: the sweep stamp's opaque box ends on the top line, and on
    // paper (or a page shown smaller than its resolution) it would cover that line.
    DrawFrame(dc);
    DrawCursors(dc);
    if (redrawPending || drawnTo == 0)
        return;
    const unsigned e = std::max<uint16_t>(expansion, 1);
    if (xyMode) {
        dc.SelectPen({PS_SOLID, 0, traceColours[0]});
        DrawXYRange(dc, 0, static_cast<int>(drawnTo / e));
        return;
    }
    for (int slot = 0; slot < 4; ++slot)
        if (traceModes[static_cast<size_t>(slot)] >= 0) {
            dc.SelectPen({PS_SOLID, 0, traceColours[static_cast<size_t>(slot)]});
            DrawTraceRange(dc, slot, 0, static_cast<int>(drawnTo / e), static_cast<int>(e));
        }
}

void CTraxisView::DrawFrame(CDC &dc)
{
    dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
    const CRect &r = kGraticule;
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.LineTo(r.right, r.bottom);
    dc.LineTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
}

void CTraxisView::DrawGrid(CDC &dc)
{
    dc.SelectPen({PS_DOT, 0, RGB(0, 0, 0)});
    const CRect &r = kGraticule;
    const int n = verticalDivisions();
    for (int i = 1; i < n; ++i) {
        const int y = r.top + (kPlotHeight * i) / n;
        dc.MoveTo(r.left, y);
        dc.LineTo(r.right, y);
    }
    if (xyMode) {
        for (int i = 0; i <= n; ++i) {
            const int x = r.left + kXYLeft + (i * kPlotHeight) / n;
            dc.MoveTo(x, r.top);
            dc.LineTo(x, r.bottom);
        }
        return;
    }
    for (int i = 1; i < 10; ++i) {
        const int x = r.left + (kPlotWidth * i) / 10;
        dc.MoveTo(x, r.top);
        dc.LineTo(x, r.bottom);
    }
}

void CTraxisView::drawMarkerShape(CDC &dc, int marker, int y)
{
    const int left = kGraticule.left;
    switch (marker) {
    case 0:
        dc.MoveTo(left - 2, y);
        dc.LineTo(left - 8, y);
        dc.LineTo(left - 8, y - 5);
        break;
    case 1:
        dc.MoveTo(left - 2, y);
        dc.LineTo(left - 8, y);
        dc.LineTo(left - 8, y + 5);
        break;
    default:
        dc.MoveTo(left - 8, y);
        dc.LineTo(left - 14, y);
        break;
    }
}

void CTraxisView::DrawMarkers(CDC &dc)
{
    const CTraxisDoc *doc = GetDocument();
    if (!doc)
        return;
    const int top = kGraticule.top;
    const int16_t source = doc->sweepSettings.trigSource;
    const bool trigShown = source == 0 || source == 1;
    int positions[3] = {
        top + 120 - doc->channelSettings[0].vertPos,
        top + 120 - doc->channelSettings[1].vertPos,
        trigShown ? top + 120 - doc->channelSettings[source].vertPos - doc->sweepSettings.trigLevel : -1,
    };
    dc.SelectPen({PS_SOLID, 0, dc.GetBkColor()});
    for (int m = 0; m < 3; ++m) {
        if (drawnMarkerY[m] != positions[m] && drawnMarkerY[m] >= 0)
            drawMarkerShape(dc, m, drawnMarkerY[m]);
        drawnMarkerY[m] = toInt16(positions[m]);
    }
    for (int m = 0; m < 2; ++m) {
        dc.SelectPen({PS_SOLID, 0, traceColours[static_cast<size_t>(m)]});
        drawMarkerShape(dc, m, positions[m]);
    }
    if (trigShown) {
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 0)});
        drawMarkerShape(dc, 2, positions[2]);
    }
}

void CTraxisView::ErasePass(CDC &dc)
{
    dc.SelectPen({PS_SOLID, 0, dc.GetBkColor()});
    const int e = std::max<uint16_t>(drawnExpansion, 1);
    if (xyMode) {
        DrawXYRange(dc, 0, 500);
    } else {
        for (int slot = 0; slot < 4; ++slot)
            if (traceModes[static_cast<size_t>(slot)] >= 0)
                DrawTraceRange(dc, slot, 0, kPlotWidth / e, e);
    }
    drawnExpansion = expansion;
    EraseCursors(dc);
    DrawMarkers(dc);
    DrawFrame(dc);
    DrawGrid(dc);
    // After the grid, whose dotted lines would otherwise cut a cursor lying on one of them.
    DrawCursors(dc);
}
