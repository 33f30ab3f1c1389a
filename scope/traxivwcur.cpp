// SPDX-License-Identifier: GPL-3.0-or-later
// The scope view's cursor pairs, keys, mouse, focus and the Sweep View command.
#include "scope/traxivw.h"

#include "acquisition/cformat.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "dialogs/swpvw.h"
#include "scope/core/vcalcs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Columns run 0 to 499, one short of the graticule's right edge, while rows run 0 to 240 and
// include both its top and bottom edges.
constexpr int kLastColumn = 499;
constexpr int kLastRow = 240;

std::string cursorTimeText(float t)
{
    char text[64];
    // The unit is chosen on the magnitude, so times before zero scale like positive ones: -0.0025
    // falls in the middle range and prints as -2.500 mS. Zero ends up in uS.
    const float a = std::fabs(t);
    if (a >= 1.0f)
        FormatC(text, sizeof text, "%8.3f S", static_cast<double>(t));
    else if (a >= 0.001f)
        FormatC(text, sizeof text, "%8.3f mS", static_cast<double>(t) * 1000.0);
    else
        FormatC(text, sizeof text, "%8.3f uS", static_cast<double>(t) * 1e6);
    return text;
}

std::string cursorVoltText(float v)
{
    char text[64];
    const float a = std::fabs(v);
    if (a >= 1000.0f)
        FormatC(text, sizeof text, "%8.3f kV", static_cast<double>(v) * 0.001);
    else if (a >= 1.0f)
        FormatC(text, sizeof text, "%8.3f V", static_cast<double>(v));
    else
        FormatC(text, sizeof text, "%8.3f mV", static_cast<double>(v) * 1000.0);
    return text;
}

} // namespace

// Clamped because the result indexes the document's channel settings as well as this view's cursor
// arrays.
int CTraxisView::readoutSlot() const { return std::clamp<int>(readoutState().readoutChannel, 0, 1); }

// The current document wins even if this view shows another one. The result can be null, so
// callers must check it.
const CTraxisDoc *CTraxisView::cursorDocument() const
{
    if (const CTraxisDoc *current = documentState().currentDocument)
        return current;
    return GetDocument();
}

// Stores the position and the time or voltage it stands for, but draws nothing; callers follow
// with UpdateCursorPanes and OnUpdate. The axes are handled separately, so a point beside the
// graticule can still move the horizontal line.
void CTraxisView::PlaceCursor(int which, int x, int y)
{
    const CTraxisDoc *doc = cursorDocument();
    if (!doc || which < 0 || which > 1)
        return;
    const int slot = readoutSlot();
    CursorPixel &pixel = cursorPixels[slot][which];
    const SweepSettings &sweep = doc->sweepSettings;
    const ChannelSettings &channel = doc->channelSettings[slot];
    if (x >= 0 && x <= kLastColumn) {
        pixel.x = static_cast<int16_t>(x);
        // Column to sample to seconds: with expansion 4 and windowStart 100, column 200 is sample
        // 200 / 4 + 100 = 150, which at 1000 ns per sample is 150 us after delaySeconds. The lower
        // bound of 1 prevents a division by zero.
        const float e = static_cast<float>(std::max<uint16_t>(expansion, 1));
        cursorTimes[slot][which] = (static_cast<float>(x) / e + static_cast<float>(windowStart)) *
                                       static_cast<float>(sweep.samplePeriodNs) * 1e-9f +
                                   sweep.delaySeconds;
    } else if (x < -20 || x > kLastColumn + 21) {
        // Only a point well outside turns the line off. Columns -20 to -1 and 500 to 520 match
        // neither branch and leave the cursor as it was, so a near miss does no harm, and an axis
        // that is off, passed back in as -1, stays off.
        pixel.x = -1;
        cursorTimes[slot][which] = 0.0f;
    }
    if (y >= 0 && y <= kLastRow) {
        pixel.y = static_cast<int16_t>(y);
        // Row 120 is zero volts when vertPos is 0, and 120 rows above it make one full scale. With
        // a probe factor of 1 and 1000 mV full scale, row 60 gives 1000 * 60 / 120000 = 0.5 V.
        cursorVolts[slot][which] = static_cast<float>(channel.ProbeFactor()) *
                                   static_cast<float>(channel.FullScaleMv()) *
                                   static_cast<float>(120 - channel.vertPos - y) / 120000.0f;
    } else if (y < -20 || y > kLastRow + 20) {
        pixel.y = -1;
        cursorVolts[slot][which] = 0.0f;
    }
}

void CTraxisView::UpdateCursorPanes(int which)
{
    if (which < 0 || which > 1)
        return;
    const int slot = readoutSlot();
    const CursorPixel &pixel = cursorPixels[slot][which];
    const std::string number = std::to_string(which + 1);
    // Cursor 0 owns panes 0 and 1, cursor 1 owns panes 2 and 3, time before voltage. A line that
    // is off shows its name instead of a value.
    uiFrame().SetReadoutPane(static_cast<int16_t>(2 * which),
                             pixel.x < 0 ? "X - Cursor " + number : cursorTimeText(cursorTimes[slot][which]));
    uiFrame().SetReadoutPane(static_cast<int16_t>(2 * which + 1),
                             pixel.y < 0 ? "Y - Cursor " + number : cursorVoltText(cursorVolts[slot][which]));
}

// Call EraseCursors first: this overwrites the drawn positions, and a line whose old position is
// lost can no longer be removed.
void CTraxisView::DrawCursors(CDC &dc)
{
    const int slot = readoutSlot();
    double tStart = 0.0, tEnd = 0.0;
    windowTimes(tStart, tEnd);
    const CRect &r = kGraticule;
    for (int w = 0; w < 2; ++w) {
        dc.SelectPen({w == 0 ? PS_SOLID : PS_DASH, 0, traceColours[static_cast<size_t>(slot)]});
        CursorPixel &pixel = cursorPixels[slot][w];
        const double time = cursorTimes[slot][w];
        // A time outside the window skips the drawing but keeps pixel.x, so the line comes back
        // when the window reaches it again. Otherwise the column is rounded from the time: a
        // quarter of the way through the window gives 125. The time itself is not recalculated, so
        // repeated redraws add no drift.
        if (pixel.x >= 0 && tEnd > tStart && time >= tStart && time <= tEnd) {
            // The line follows the cursor's time when the window moves or the expansion changes.
            const int x = static_cast<int>(std::trunc((time - tStart) / (tEnd - tStart) * 500.0 + 0.5));
            pixel.x = static_cast<int16_t>(x);
            drawnCursorX[w] = static_cast<int16_t>(x);
            dc.MoveTo(r.left + x, r.top);
            dc.LineTo(r.left + x, r.bottom);
        }
        if (pixel.y >= 0) {
            drawnCursorY[w] = pixel.y;
            dc.MoveTo(r.left, r.top + pixel.y);
            dc.LineTo(r.right, r.top + pixel.y);
        }
    }
}

// Works from the drawn positions, not cursorPixels, which PlaceCursor may already have moved. The
// solid background pen covers dashed lines too, and also wipes whatever the lines crossed, so that
// has to be drawn again afterwards.
void CTraxisView::EraseCursors(CDC &dc)
{
    dc.SelectPen({PS_SOLID, 0, dc.GetBkColor()});
    const CRect &r = kGraticule;
    for (int w = 0; w < 2; ++w) {
        if (drawnCursorX[w] >= 0) {
            dc.MoveTo(r.left + drawnCursorX[w], r.top);
            dc.LineTo(r.left + drawnCursorX[w], r.bottom);
        }
        if (drawnCursorY[w] >= 0) {
            dc.MoveTo(r.left, r.top + drawnCursorY[w]);
            dc.LineTo(r.right, r.top + drawnCursorY[w]);
        }
        // Marks the line as gone, so a second erase draws nothing.
        drawnCursorX[w] = -1;
        drawnCursorY[w] = -1;
    }
}

void CTraxisView::DrawCursorReadouts(CDC &dc, const CRect &rect)
{
    const int lineH = ReadoutLineHeight(dc);
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    const int slot = readoutSlot();
    const CursorPixel *p = cursorPixels[slot];
    const float *t = cursorTimes[slot];
    const float *v = cursorVolts[slot];
    const std::string blank(12, ' ');
    // Delta X is a distance without sign, while Delta Y is cursor 1 minus cursor 2: 0.5 V and 2 V
    // give -1.5 V. Each needs both of its lines on.
    const std::pair<const char *, std::string> groups[] = {
        {"X-Cursor 1", p[0].x >= 0 ? FormatTime(t[0]) : blank},
        {"Y-Cursor 1", p[0].y >= 0 ? FormatVolts(v[0]) : blank},
        {"X-Cursor 2", p[1].x >= 0 ? FormatTime(t[1]) : blank},
        {"Y-Cursor 2", p[1].y >= 0 ? FormatVolts(v[1]) : blank},
        {"Delta X", p[0].x >= 0 && p[1].x >= 0 ? FormatTime(std::fabs(t[1] - t[0])) : blank},
        {"Delta Y", p[0].y >= 0 && p[1].y >= 0 ? FormatVolts(v[0] - v[1]) : blank},
    };
    const int x = rect.right + lineH;
    // Text is aligned by its bottom, so the first label starts one line down. A group takes two
    // and a half lines: with lineH 16 and rect.top 0, the baselines are 16, 32, then 56 for the
    // next label.
    int y = rect.top + lineH;
    for (const auto &[label, value] : groups) {
        dc.TextOut(x, y, label);
        y += lineH;
        dc.TextOut(x, y, value);
        y += lineH + lineH / 2;
    }
}

void CTraxisView::mouseCursor(int pair, CPoint point)
{
    activeCursor = static_cast<int16_t>(pair);
    // The scroll position as it is now: scrolling shows the surface without a drawing pass.
    const CPoint scroll = GetDeviceScrollPosition();
    // Window position to graticule position: unscrolled, a click at (310, 180) becomes column 250,
    // row 120.
    PlaceCursor(pair, point.x + scroll.x - kGraticule.left, point.y + scroll.y - kGraticule.top);
    UpdateCursorPanes(pair);
    OnUpdate(this, HINT_LOCATION);
    if (lostFocus) {
        lostFocus = 0;
        setFocus(Qt::MouseFocusReason);
    }
}

void CTraxisView::OnLButtonDown(CPoint point) { mouseCursor(0, point); }

void CTraxisView::OnRButtonDown(CPoint point) { mouseCursor(1, point); }

void CTraxisView::OnKeyDown(int virtualKey, int)
{
    const int which = std::clamp<int>(activeCursor, 0, 1);
    // The arrow keys move whichever cursor was last placed with the mouse, one pixel at a time.
    const CursorPixel pixel = cursorPixels[readoutSlot()][which];
    int x = pixel.x, y = pixel.y;
    switch (virtualKey) {
    case VK_LEFT:
        if (x > 0)
            --x;
        break;
    case VK_RIGHT:
        // A line that is off sits at -1, so Right or Down switches it on at position 0, while Left
        // and Up leave it off.
        if (x < kLastColumn)
            ++x;
        break;
    case VK_UP:
        if (y > 0)
            --y;
        break;
    case VK_DOWN:
        if (y < kLastRow)
            ++y;
        break;
    default: return;
    }
    // At an edge nothing has changed, so a held key causes no repaint.
    if (x == pixel.x && y == pixel.y)
        return;
    PlaceCursor(which, x, y);
    UpdateCursorPanes(which);
    OnUpdate(this, HINT_LOCATION);
}

void CTraxisView::OnChar(unsigned character, int)
{
    switch (character) {
    case ' ': RunPause(); break;
    case 'S':
    case 's': SingleSweep(); break;
    case 'Y':
    case 'y':
        xyMode = static_cast<int16_t>(!xyMode);
        redrawPending = 1;
        Invalidate(true);
        break;
    default: break;
    }
}

void CTraxisView::OnSetFocus()
{
    ViewFocusState &focus = viewFocus();
    focus.lastScopeView = this;
    focus.currentView = this;
    // From here the cursor calculations and Copy Text use this view's document, so it is set
    // before the readouts are refreshed.
    documentState().currentDocument = GetDocument();
    focus.viewFocusLost = 0;
    uiFrame().EnableBars();
    RefreshReadouts();
}

// The current document stays set, so Copy Text still acts on it while the focus is elsewhere.
void CTraxisView::OnKillFocus()
{
    lostFocus = 1;
    viewFocus().viewFocusLost = 1;
}

// A click on the window's border area takes the focus back without moving a cursor, unlike a click
// inside the view.
void CTraxisView::OnNcLButtonDown()
{
    if (lostFocus) {
        lostFocus = 0;
        setFocus(Qt::MouseFocusReason);
    }
}

void CTraxisView::OnClose() { documentState().currentDocument = nullptr; }

void CTraxisView::OnDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    ViewFocusState &focus = viewFocus();
    // A view destroyed with the focus loses it first, as it would when its window closes.
    if (hasFocus())
        focus.viewFocusLost = 1;
    // Nothing may keep pointing at a view that is gone.
    if (focus.currentView == this)
        focus.currentView = nullptr;
    if (focus.lastScopeView == this)
        focus.lastScopeView = nullptr;
    // If another view has taken the focus, its OnSetFocus has cleared this flag and the bars stay
    // enabled for it.
    if (focus.viewFocusLost)
        uiFrame().DisableBars();
}

void CTraxisView::OnRefreshReadouts()
{
    UpdateCursorPanes(0);
    UpdateCursorPanes(1);
    OnUpdate(this, HINT_LOCATION);
}

void CTraxisView::OnSweepView()
{
    // The leading :: picks the free function; without it this method would be looked up instead. A
    // result outside 1 to 100 leaves the expansion as it is. Cursor times are untouched, so
    // DrawCursors finds their new columns.
    const int16_t chosen = ::OnSweepView(static_cast<int16_t>(expansion), this);
    if (chosen >= 1 && chosen <= 100 && chosen != expansion)
        expansion = static_cast<uint16_t>(chosen);
    OnUpdate(this, HINT_LOCATION);
}
