// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/wspecvw.h"

#include <algorithm>
#include <memory>

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/docview.h"
#include "scope/readouts.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"

SpectrumViewState &spectrumViewState()
{
    static SpectrumViewState state;
    return state;
}

namespace {

// What the one calculator's current spectrum was computed from. Every spectrum window uses
// the same calculator, so a window maps or copies that spectrum only while it is its own:
// the same document, channel and location, and no window laid out (which sets the
// calculator's size and window) since.
struct HeldSpectrum {
    const CDocument *document = nullptr;
    int16_t channel = -1;
    int32_t location = -1;
    uint32_t layout = 0;

    bool operator==(const HeldSpectrum &) const = default;
};

HeldSpectrum &heldSpectrum()
{
    static HeldSpectrum held;
    return held;
}

uint32_t &layoutCount()
{
    static uint32_t count = 0;
    return count;
}

} // namespace

CWspecView::CWspecView(QWidget *parent) : CScrollView(parent) {}

CWspecView::~CWspecView()
{
    // The document may go with this window; a later one at the same address is another.
    if (heldSpectrum().document != nullptr && heldSpectrum().document == GetDocument()) {
        heldSpectrum() = HeldSpectrum();
    }
    SpectrumViewState &state = spectrumViewState();
    if (state.lastSpectrumView == this) {
        state.lastSpectrumView = nullptr;
    }
    ViewFocusState &focus = viewFocus();
    if (focus.currentView == this) {
        focus.currentView = nullptr;
    }
}

CView *CreateSpectrumView(CDocument &)
{
    return new CWspecView();
}

CTraxisDoc *CWspecView::GetDocument() const
{
    return dynamic_cast<CTraxisDoc *>(CScrollView::GetDocument());
}

int16_t CWspecView::channel() const
{
    return readoutState().readoutChannel & 1;
}

int CWspecView::lineHeight(CDC &dc) const
{
    // Also in print: the page holds the window's scroll area at about the screen's size, and
    // lines spread three times as far would run the readouts into the level label and the
    // table off the page.
    return ReadoutLineHeight(dc, false);
}

void CWspecView::Layout()
{
    const CTraxisDoc *doc = GetDocument();
    const int32_t periodNs = doc ? doc->sweepSettings.samplePeriodNs : 0;
    LayoutPlot(periodNs, channel(), spectrumCalculator());
    ++layoutCount();
    SetScrollSizes(MM_TEXT, scrollSize());
    laidOut_ = true;
}

CSize CWspecView::scrollSize() const
{
    return CSize{plotWidth + leftMargin + rightMargin, plotHeight + 260};
}

std::vector<std::string> CWspecView::LeftColumnTexts() const
{
    const SpectrumCalculator &calc = spectrumCalculator();
    return {LevelTopLabel(),
            AveragingModeLabel(calc.averagingMode),
            AverageCountText(calc.averagingMode, calc.averageCount),
            BandLabel(),
            BandValueText(),
            DistortionLabel(),
            DistortionValueText(),
            "dB",
            LevelBottomLabel()};
}

bool CWspecView::fitMarginsToTexts()
{
    // Texts left of the plot end 5 pixels before it, the cursor table starts one widest
    // character after it; blanks before and after a number only wipe older texts and may fall
    // outside. Margins grow in steps of 10 pixels, with 2 pixels clear of the window's edge.
    int needLeft = leftMargin;
    int needRight = rightMargin;
    {
        CClientDC dc(this);
        dc.SelectStockObject(ANSI_VAR_FONT);
        TEXTMETRIC tm;
        dc.GetTextMetrics(tm);
        auto roundedUp = [](int pixels) { return (pixels + 9) / 10 * 10; };
        for (const std::string &text : LeftColumnTexts()) {
            const size_t from = text.find_first_not_of(' ');
            if (from != std::string::npos) {
                needLeft = std::max(needLeft, roundedUp(dc.GetTextExtent(text.substr(from)).cx + 5 + 2));
            }
        }
        for (const std::string &text : CursorTableTexts()) {
            const size_t to = text.find_last_not_of(' ');
            if (to != std::string::npos) {
                needRight = std::max(needRight,
                                     roundedUp(tm.tmMaxCharWidth + dc.GetTextExtent(text.substr(0, to + 1)).cx + 2));
            }
        }
        if (const CTraxisDoc *doc = GetDocument()) {
            needRight = std::max(needRight, roundedUp(LogLineRight(dc, plotBounds(), *doc) + 2 - plotRect.right));
        }
    }
    needLeft = std::min(needLeft, 10000);
    needRight = std::min(needRight, 10000);
    if (needLeft <= leftMargin && needRight <= rightMargin) {
        return false;
    }
    rightMargin = static_cast<int16_t>(std::max<int>(needRight, rightMargin));
    MovePlotTo(static_cast<int16_t>(std::max<int>(needLeft, leftMargin)));
    // A new surface, repainted whole with the plot in its new place.
    SetScrollSizes(MM_TEXT, scrollSize());
    return true;
}

void CWspecView::Relayout()
{
    Layout();
    // A sweep read from a file, or the live one while acquisition is held, brings no new
    // sweep to compute from; waiting for the focus to come back to the window is no answer
    // either. The location update computes and maps the document's own spectrum now.
    OnUpdate(this, HINT_LOCATION);
    // The plot changed size or scale: nothing drawn before still fits it.
    Invalidate(true);
}

bool CWspecView::HoldsItsSpectrum() const
{
    const CTraxisDoc *doc = GetDocument();
    if (!doc) {
        return false;
    }
    const HeldSpectrum mine{doc, channel(), static_cast<int32_t>(doc->sweepSettings.displayLoc) * 50,
                            layoutCount()};
    return heldSpectrum() == mine;
}

bool CWspecView::canComputeSpectrum() const
{
    const CTraxisDoc *doc = GetDocument();
    if (!doc) {
        return false;
    }
    // A sweep read from a file is whole; the live one only between its end and the next start.
    return doc != documentState().liveDocument || doc->samplesRead[0] >= SweepTarget(*doc);
}

void CWspecView::OnInitialUpdate()
{
    Layout();
    CScrollView::OnInitialUpdate();
}

void CWspecView::computeSpectrum()
{
    CTraxisDoc *doc = GetDocument();
    if (!doc) {
        return;
    }
    SpectrumCalculator &calc = spectrumCalculator();
    const int16_t c = channel();
    const int32_t from = static_cast<int32_t>(doc->sweepSettings.displayLoc) * 50;
    // The calculator is shared: another window may have switched its phase off since this
    // one asked for it.
    calc.phaseEnabled = phaseShown ? 1 : 0;
    ComputeChannelSpectrum(calc, *doc, c, from, inputScratch_, voltScratch_);
    heldSpectrum() = HeldSpectrum{doc, c, from, layoutCount()};
}

void CWspecView::OnUpdate(DocView *, int16_t hint)
{
    update(hint);
    // New samples and a sweep start change no text.
    if (hint != HINT_NEW_SAMPLES && hint != HINT_SWEEP_START) {
        fitMarginsToTexts();
    }
}

void CWspecView::update(int16_t hint)
{
    if (!laidOut_) {
        Layout();
    }
    CTraxisDoc *doc = GetDocument();
    SpectrumCalculator &calc = spectrumCalculator();
    const int16_t c = channel();
    auto dcHolder = std::make_unique<CClientDC>(this);
    CClientDC &dc = *dcHolder;
    OnPrepareDC(dc, nullptr);

    if (relayoutPending) {
        relayoutPending = 0;
        hint = HINT_LOCATION;
    }
    traceShown[c] = 0;
    traceShown[1 - c] = -1;
    traceShown[2] = phaseShown ? 0 : -1;

    if (followChannelOff(dc, hint)) {
        return;
    }

    bool scaleChanged = false;
    switch (hint) {
    case HINT_REDRAW:
        tracesSuppressed = 1;
        Invalidate(true);
        break;
    case HINT_SWEEP_START:
        mappedPoints = 0;
        if (settingsState().settingsChanged) {
            Erase(dc);
            settingsState().settingsChanged = 0;
        } else if (sweepCycle().eraseEachSweep) {
            tracesSuppressed = 1;
        }
        break;
    case HINT_SWEEP_COMPLETE: {
        const bool remember = sweepComplete(dc, scaleChanged);
        // The memo holds the surface's generation once this context has shown what it drew.
        dcHolder.reset();
        if (remember)
            memo_.generation = SurfaceGeneration();
        if (scaleChanged) {
            RefreshStatusTexts(0);
            RefreshStatusTexts(1);
        }
        return;
    }
    case HINT_LOCATION:
        location = doc ? static_cast<int32_t>(doc->sweepSettings.displayLoc) * 50 : 0;
        tracesSuppressed = 0;
        mappedPoints = 0;
        DrawLabels(dc);
        Erase(dc);
        if (doc) {
            ApplySpectrumScaling(calc, doc->channelSettings[c], hardwareSelection().codeCount);
        }
        // A new location, a new channel, a window opened or laid out since, or another
        // document's spectrum computed since: the calculator's spectrum is not this window's.
        // It is computed from what the document holds, unless the live sweep is still coming
        // in; until it is complete the window shows no trace rather than a foreign spectrum.
        if (!HoldsItsSpectrum() && canComputeSpectrum()) {
            lastLocation = location;
            computeSpectrum();
        }
        if (!HoldsItsSpectrum()) {
            break;
        }
        scaleChanged = MapLevels(calc, c);
        // The labels went out before the mapping: the band figures of a cursor just placed
        // would otherwise wait for the next sweep, which a document read from a file never gets;
        // a new scale shows at once for the same reason.
        if (scaleChanged) {
            DrawLabels(dc);
        } else {
            DrawLeftReadouts(dc);
        }
        break;
    default:
        break;
    }
    if (hint != HINT_REDRAW && hint != HINT_SWEEP_START) {
        DrawTraces(dc);
    }
    if (scaleChanged) {
        RefreshStatusTexts(0);
        RefreshStatusTexts(1);
    }
}

bool CWspecView::ChannelIsOff() const
{
    const CTraxisDoc *doc = GetDocument();
    return doc && doc->channelSettings[channel()].channelMode == MODE_OFF;
}

std::string CWspecView::OffNote() const
{
    return "CH " + std::to_string(channel() + 1) + " is off: no spectrum";
}

void CWspecView::drawOffNote(CDC &dc)
{
    const unsigned oldAlign = dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectStockObject(ANSI_VAR_FONT);
    dc.TextOut((plotRect.left + plotRect.right) / 2, plotRect.top + plotHeight / 2 - 4, OffNote());
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
}

bool CWspecView::followChannelOff(CDC &dc, int16_t hint)
{
    const bool off = ChannelIsOff();
    if (off != shownOff_) {
        // The note comes and goes with a whole repaint; the old trace goes with it.
        shownOff_ = off;
        memo_.valid = false;
        if (off) {
            Erase(dc);
            mappedPoints = 0;
        }
        Invalidate(true);
    }
    if (!off) {
        return false;
    }
    mappedPoints = 0;
    bandValid = 0;
    distortionValid = 0;
    if (hint == HINT_SWEEP_COMPLETE || hint == HINT_LOCATION) {
        // The readouts around the plot still follow the document.
        drawReadouts(dc);
        drawOffNote(dc);
    }
    return true;
}

bool CWspecView::sweepComplete(CDC &dc, bool &scaleChanged)
{
    CTraxisDoc *doc = GetDocument();
    SpectrumCalculator &calc = spectrumCalculator();
    const int16_t c = channel();
    lastLocation = location;
    tracesSuppressed = 0;
    // The sweep just completed was taken at the document's present interval: from this
    // spectrum on, the axis, the cursors and the copied frequencies use it. The old trace goes
    // first, where the old axis put it.
    bool axisChanged = false;
    if (doc && doc->sweepSettings.samplePeriodNs != axisPeriodNs) {
        Erase(dc);
        axisChanged = FollowSamplePeriod(doc->sweepSettings.samplePeriodNs);
        memo_.valid = false;
    }
    // The erase reads nothing the calculator holds, nor does the calculator read the plot.
    computeSpectrum();
    const bool memoUsable = drawingShortcuts().unchangedColumns && memo_.valid &&
                            memo_.generation == SurfaceGeneration() && memo_.channel == c && lastChannel == c &&
                            !(phaseShown && !logFrequency) && memo_.trace == traceY[c] &&
                            std::equal(std::begin(drawnCursorLines), std::end(drawnCursorLines),
                                       std::begin(memo_.cursorLinesAfter)) &&
                            std::equal(std::begin(memo_.cursorLinesBefore), std::end(memo_.cursorLinesBefore),
                                       std::begin(memo_.cursorLinesAfter)) &&
                            memo_.colour == traceColours[c] && memo_.background == dc.GetBkColor();
    int16_t cursorLinesBefore[4];
    std::copy(std::begin(drawnCursorLines), std::end(drawnCursorLines), std::begin(cursorLinesBefore));
    memo_.valid = false;
    bool partial = false;
    if (memoUsable) {
        // Map first; a changed level scale moves the cursors, which the erase must not see yet.
        before_ = static_cast<const SpectrumPlot &>(*this);
        scaleChanged = MapLevels(calc, c);
        partial = !scaleChanged && changedColumns(dc, before_.traceY[c], columns_);
        if (!partial) {
            static_cast<SpectrumPlot &>(*this) = before_;
        }
    }
    if (partial) {
        std::swap(traceY[c], before_.traceY[c]);
        setClip(dc, true);
        Erase(dc);
        setClip(dc, false);
        std::swap(traceY[c], before_.traceY[c]);
        if (!std::equal(std::begin(drawnCursorLines), std::end(drawnCursorLines),
                        std::begin(memo_.cursorLinesAfter))) {
            // The cursor lines moved after all: the whole erase, as if nothing were known.
            std::copy(std::begin(memo_.cursorLinesAfter), std::end(memo_.cursorLinesAfter),
                      std::begin(drawnCursorLines));
            std::swap(traceY[c], before_.traceY[c]);
            Erase(dc);
            std::swap(traceY[c], before_.traceY[c]);
            partial = false;
        }
    } else {
        Erase(dc);
        scaleChanged = MapLevels(calc, c);
    }
    // A text drawn over the plot would stand over trace pixels left in place.
    const CPoint a = dc.ToSurface({plotRect.left, plotRect.top});
    const CPoint b = dc.ToSurface({plotRect.right, plotRect.bottom});
    dc.SetWatchRect({a.x, a.y, b.x + 1, b.y + 1});
    if (scaleChanged || axisChanged) {
        // The labels show the scale and the axis the new trace is drawn with.
        DrawLabels(dc);
    } else {
        drawReadouts(dc);
    }
    const bool textOverPlot = dc.WatchHit();
    dc.SetWatchRect({});
    setClip(dc, partial && !textOverPlot);
    DrawTraces(dc);
    setClip(dc, false);
    // The cursor texts follow a new axis as they follow a new scale.
    scaleChanged = scaleChanged || axisChanged;
    if (textOverPlot || scaleChanged || relayoutPending) {
        return false;
    }
    rememberSweep(dc);
    std::copy(std::begin(cursorLinesBefore), std::end(cursorLinesBefore), std::begin(memo_.cursorLinesBefore));
    return true;
}

void CWspecView::setClip(CDC &dc, bool on)
{
    clipping_ = on;
    ClipToRedrawColumns(dc, columns_, on);
}

bool CWspecView::changedColumns(CDC &dc, const std::vector<int16_t> &before,
                                std::vector<CDC::ColumnRange> &columns)
{
    const std::vector<int16_t> &now = traceY[channel()];
    const int points = std::min<int>(TracePointTotal(), static_cast<int>(now.size()));
    if (points <= 0 || before.size() != now.size() || mappedPoints <= 0) {
        return false;
    }
    columns.clear();
    // Point i moves the segments on either side: the columns from point i - 1 to i + 1.
    auto column = [&](int i) { return dc.ToSurface({TracePointX(std::clamp(i, 0, points - 1)), 0}).x; };
    for (int i = 0; i < points; ++i) {
        if (before[i] == now[i]) {
            continue;
        }
        AddRedrawColumns(columns, column(i - 1), column(i + 1) + 1);
    }
    return true;
}

void CWspecView::rememberSweep(CDC &dc)
{
    const int16_t c = channel();
    memo_.valid = true;
    memo_.channel = c;
    memo_.trace = traceY[c];
    std::copy(std::begin(drawnCursorLines), std::end(drawnCursorLines), std::begin(memo_.cursorLinesAfter));
    memo_.colour = traceColours[c];
    memo_.background = dc.GetBkColor();
}

void CWspecView::drawTrace(CDC &dc, int j, const CPen &pen)
{
    const std::vector<int16_t> &trace = traceY[j];
    const int points = std::min<int>(TracePointTotal(), static_cast<int>(trace.size()));
    if (points <= 0) {
        return;
    }
    const CPen old = dc.SelectPen(pen);
    if (!clipping_) {
        dc.MoveTo(TracePointX(0), plotRect.top + trace[0]);
        for (int i = 1; i < points; ++i) {
            dc.LineTo(TracePointX(i), plotRect.top + trace[i]);
        }
        dc.SelectPen(old);
        return;
    }
    // Only the segments that reach into the columns drawn: the points lie left to right.
    auto column = [&](int i) { return dc.ToSurface({TracePointX(i), 0}).x; };
    int i = 0;
    for (const CDC::ColumnRange &r : columns_) {
        int lo = i, hi = points - 1;
        while (lo < hi) { // the first point whose next one reaches the range
            const int mid = (lo + hi) / 2;
            if (mid + 1 < points && column(mid + 1) < r.left) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        i = lo;
        if (i + 1 >= points) {
            break;
        }
        dc.MoveTo(TracePointX(i), plotRect.top + trace[i]);
        while (i + 1 < points && column(i) < r.right) {
            ++i;
            dc.LineTo(TracePointX(i), plotRect.top + trace[i]);
        }
        i = std::max(0, i - 1);
    }
    dc.SelectPen(old);
}

void CWspecView::DrawTraces(CDC &dc)
{
    if (mappedPoints <= 0) {
        return;
    }
    for (int j = 0; j < 3; ++j) {
        if (traceShown[j] < 0 || (j == 2 && logFrequency)) {
            continue;
        }
        drawTrace(dc, j, CPen{PS_SOLID, 0, traceColours[j]});
    }
}

void CWspecView::Erase(CDC &dc)
{
    const CPen background{PS_SOLID, 0, dc.GetBkColor()};
    const int16_t c = channel();
    for (int j = 0; j < 3; ++j) {
        if (traceShown[j] >= 0 && !(j == 2 && logFrequency)) {
            drawTrace(dc, j, background);
        }
    }
    if (lastChannel != c) {
        drawTrace(dc, lastChannel & 1, background);
        lastChannel = c;
    }
    EraseCursorLines(dc);
    DrawFrame(dc);
    DrawGrid(dc);
    DrawCursorLines(dc);
}

void CWspecView::DrawFrame(CDC &dc)
{
    const CPen old = dc.SelectPen(CPen{PS_SOLID, 0, RGB(0, 0, 0)});
    dc.MoveTo(plotRect.left, plotRect.top);
    dc.LineTo(plotRect.right, plotRect.top);
    dc.LineTo(plotRect.right, plotRect.bottom);
    dc.LineTo(plotRect.left, plotRect.bottom);
    dc.LineTo(plotRect.left, plotRect.top);
    dc.SelectPen(old);
}

void CWspecView::DrawGrid(CDC &dc)
{
    const CPen old = dc.SelectPen(CPen{PS_DOT, 0, RGB(0, 0, 0)});
    const int left = plotRect.left;
    const int top = plotRect.top;
    for (int i = 1; i <= 5; ++i) {
        const int y = top + (plotHeight * i) / 6;
        dc.MoveTo(left, y);
        dc.LineTo(plotRect.right, y);
    }
    auto vertical = [&](int x) {
        dc.MoveTo(x, top);
        dc.LineTo(x, plotRect.bottom);
    };
    if (logFrequency) {
        for (int d = 0; d < 4; ++d) {
            for (int i = 0; i < 10; ++i) {
                if ((d == 0 && i == 0) || (d == 3 && i == 9)) {
                    continue; // the plot's edges
                }
                vertical(left + 128 * d + kDecadeTicks[i]);
            }
        }
    } else {
        for (int i = 1; i <= 9; ++i) {
            vertical(left + (plotWidth * i) / 10);
        }
    }
    dc.SelectPen(old);
}

void CWspecView::DrawLabels(CDC &dc)
{
    const unsigned oldAlign = dc.GetTextAlign();
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectStockObject(ANSI_VAR_FONT);
    const int left = plotRect.left;
    const int top = plotRect.top;
    const int l = lineHeight(dc);

    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.TextOut(left, top - 2, " D.C.");
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(plotRect.right, top - 2, NyquistLabel());
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(left - 5, top + plotHeight / 2 - 12, "dB");
    dc.TextOut(left - 5, top + 2 * l, AveragingModeLabel(spectrumCalculator().averagingMode));
    dc.TextOut(left - 5, top, LevelTopLabel());
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(left - 5, plotRect.bottom, LevelBottomLabel());

    drawReadouts(dc);
    DrawCursorTable(dc);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
}

CRect CWspecView::plotBounds() const
{
    return CRect{plotRect.left, plotRect.top, plotRect.right, plotRect.bottom};
}

void CWspecView::drawReadouts(CDC &dc)
{
    if (const CTraxisDoc *doc = GetDocument()) {
        DrawReadoutTable(*doc, dc, plotBounds(), false);
    }
    DrawLeftReadouts(dc);
}

void CWspecView::DrawLeftReadouts(CDC &dc)
{
    const unsigned oldAlign = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectStockObject(ANSI_VAR_FONT);
    const SpectrumCalculator &calc = spectrumCalculator();
    const int x = plotRect.left - 5;
    const int top = plotRect.top;
    const int l = lineHeight(dc);
    dc.TextOut(x, top + 3 * l, AverageCountText(calc.averagingMode, calc.averageCount));
    dc.TextOut(x, top + 6 * l, BandLabel());
    dc.TextOut(x, top + 7 * l, BandValueText());
    dc.TextOut(x, top + 10 * l, DistortionLabel());
    dc.TextOut(x, top + 11 * l, DistortionValueText());
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
}

void CWspecView::OnDraw(CDC &dc)
{
    if (!laidOut_) {
        Layout();
    }
    DrawGrid(dc);
    DrawLabels(dc);
    // The frame after the texts: the sweep stamp's opaque box ends on the top line, and on
    // paper (or a page shown smaller than its resolution) it would cover that line.
    DrawFrame(dc);
    DrawCursorLines(dc);
    if (ChannelIsOff()) {
        drawOffNote(dc);
    } else if (!tracesSuppressed) {
        DrawTraces(dc);
    }
}

void CWspecView::OnPrepareDC(CDC &dc, CPrintInfo *info)
{
    if (!info) {
        CScrollView::OnPrepareDC(dc, nullptr);
        return;
    }
    // The scroll area fills the page width less an inch, (H + 260) / 100 inches high or the
    // page height less an inch where that would not leave two inches, half an inch in.
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    const int totalHeight = plotHeight + 260;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(scrollSize().cx, -totalHeight);
    int extentY = -dpiY * totalHeight / 100;
    if (-extentY > dc.GetDeviceCaps(VERTRES) - 2 * dpiY) {
        extentY = dpiY - dc.GetDeviceCaps(VERTRES);
    }
    dc.SetViewportExt(dc.GetDeviceCaps(HORZRES) - dpiX, extentY);
    dc.SetViewportOrg(dpiX / 2, dpiY / 2);
}

bool CWspecView::OnPreparePrinting(CPrintInfo &info)
{
    BeginPrintHold();
    if (!DoPreparePrinting(info)) {
        // No print job follows: acquisition must not stay held for one.
        EndPrintHold();
        return false;
    }
    return true;
}

void CWspecView::OnEndPrinting(CDC &, CPrintInfo &)
{
    EndPrintHold();
}
