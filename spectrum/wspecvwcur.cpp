// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window's cursors, keys, focus, the cursor table and Copy Text.
#include "spectrum/wspecvw.h"

#include <QString>

#include <cmath>
#include <string>

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "platform/clipboard.h"
#include "platform/docview.h"
#include "platform/msgbox.h"
#include "resources/menus.h"
#include "scope/readouts.h"
#include "scope/core/vcalcs.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/spsetup.h"

namespace {

// Mouse clicks and arrow keys change a cursor pair of the shown channel, after which the status
// panes and the window are updated through one common path. Drawing the cursor lines notes where
// each one went, and erasing works from those notes, so the two calls depend on each other's
// order. The focus handlers keep the program-wide current view and document in step with the
// window and decide when the bars are disabled. Copying text goes through the calculator shared by
// all spectrum windows, so it first makes sure that the result there belongs to this window.
const std::string kBlankValue(12, ' ');

} // namespace

// Each pair owns two neighbouring panes: pair 0 fills panes 0 and 1, pair 1 fills panes 2 and 3.
void CWspecView::RefreshStatusTexts(int a)
{
    const int16_t c = channel();
    uiFrame().SetReadoutPane(static_cast<int16_t>(2 * a), StatusTextX(c, a));
    uiFrame().SetReadoutPane(static_cast<int16_t>(2 * a + 1), StatusTextY(c, a));
}

void CWspecView::afterCursorChange(int a)
{
    RefreshStatusTexts(a);
    OnUpdate(this, HINT_LOCATION);
}

void CWspecView::placeFromMouse(int a, CPoint point)
{
    // The click is relative to the visible part of the window, while plotRect lies on the scrolled
    // surface. With a scroll of 100 and plotRect.left at 80, a click at x 50 becomes plot column
    // 70.
    const CPoint scroll = GetDeviceScrollPosition();
    PlacePair(channel(), a, point.x + scroll.x - plotRect.left, point.y + scroll.y - plotRect.top);
    afterCursorChange(a);
    // OnSetFocus does not clear this flag, so it is cleared here before the focus is requested.
    if (focusLost) {
        focusLost = 0;
        setFocus(Qt::MouseFocusReason);
    }
}

void CWspecView::OnLButtonDown(CPoint point)
{
    // The clicked pair also becomes the one that the arrow keys move from now on.
    activeCursorPair = 0;
    placeFromMouse(0, point);
}

void CWspecView::OnRButtonDown(CPoint point)
{
    activeCursorPair = 1;
    placeFromMouse(1, point);
}

void CWspecView::OnKeyDown(int virtualKey, int repeatCount)
{
    int direction = -1;
    switch (virtualKey) {
    case VK_LEFT: direction = 0; break;
    case VK_UP: direction = 1; break;
    case VK_RIGHT: direction = 2; break;
    case VK_DOWN: direction = 3; break;
    default: break;
    }
    // Any other key leaves direction at -1 and moves nothing. A move that MoveActivePair refuses
    // causes no update either, but the base class still gets the key in both cases.
    if (direction >= 0 && MoveActivePair(channel(), direction)) {
        afterCursorChange(activeCursorPair);
    }
    CScrollView::OnKeyDown(virtualKey, repeatCount);
}

void CWspecView::OnChar(unsigned character, int repeatCount)
{
    SpectrumCalculator &calc = spectrumCalculator();
    // The mode belongs to the shared calculator, so a key pressed here applies to every spectrum
    // window. The count goes back to 0 with it, so that a count reached under the previous mode is
    // not carried into the new one.
    auto setMode = [&](int16_t mode) {
        calc.averagingMode = mode;
        calc.averageCount = 0;
        OnUpdate(this, HINT_LOCATION);
    };
    switch (character) {
    case ' ': RunPause(); break;
    case 'B':
    case 'b': setMode(1); break;
    case 'F':
    case 'f': setMode(0); break;
    case 'P':
    case 'p': setMode(-1); break;
    case 'S':
    case 's': SingleSweep(); break;
    default: break;
    }
    CScrollView::OnChar(character, repeatCount);
}

void CWspecView::OnSetFocus()
{
    ViewFocusState &focus = viewFocus();
    spectrumViewState().lastSpectrumView = this;
    focus.currentView = this;
    documentState().currentDocument = GetDocument();
    // While this is 0, destroying another spectrum window that lacks the focus leaves the bars
    // enabled.
    focus.viewFocusLost = 0;
    uiFrame().EnableBars();
    RefreshStatusTexts(0);
    RefreshStatusTexts(1);
    OnUpdate(this, HINT_LOCATION);
}

void CWspecView::OnKillFocus()
{
    // The window's own flag makes the next click take the focus back; the program-wide one tells
    // OnDestroy that the bars may be disabled.
    focusLost = 1;
    viewFocus().viewFocusLost = 1;
}

void CWspecView::OnNcLButtonDown()
{
    if (focusLost) {
        focusLost = 0;
        setFocus(Qt::MouseFocusReason);
    }
}

void CWspecView::OnClose()
{
    documentState().currentDocument = nullptr;
}

void CWspecView::OnDestroy()
{
    ViewFocusState &focus = viewFocus();
    if (hasFocus()) {
        focus.viewFocusLost = 1;
    }
    // Both pointers are cleared only if they name this window, so closing it does not drop another
    // view that has become current, and no pointer to a destroyed view remains.
    if (focus.currentView == this) {
        focus.currentView = nullptr;
    }
    if (spectrumViewState().lastSpectrumView == this) {
        spectrumViewState().lastSpectrumView = nullptr;
    }
    if (focus.viewFocusLost) {
        uiFrame().DisableBars();
    }
}

void CWspecView::OnRefreshReadouts()
{
    RefreshStatusTexts(0);
    RefreshStatusTexts(1);
    Invalidate(true);
    OnUpdate(this, HINT_LOCATION);
    OnUpdate(this, HINT_LOCATION);
}

void CWspecView::DrawCursorLines(CDC &dc)
{
    const int16_t c = channel();
    SpectrumCursorSet &set = cursors[c];
    const CPen pens[2] = {CPen{PS_SOLID, 0, traceColours[c]}, CPen{PS_DASH, 0, traceColours[c]}};
    const CPen old = dc.GetPen();
    for (int a = 0; a < 2; ++a) {
        dc.SelectPen(pens[a]);
        const float f = set.cursorFrequency[a];
        if (set.cursorX[a] != -1 && frequencyBottom <= f && f <= frequencyTop) {
            // On a linear axis the column is derived again from the frequency, so the cursor stays
            // on its frequency when the axis limits change. For limits 0 and 1000, a frequency of
            // 250, a plotWidth of 401 and one pixel per bin, x is 0.25 * 400 + 0.5, cut to column
            // 100. A logarithmic axis uses the stored column as it is.
            if (!logFrequency && frequencyTop > frequencyBottom) {
                const double x = (f - frequencyBottom) / (frequencyTop - frequencyBottom) *
                                     (plotWidth - pixelsPerBin) +
                                 0.5;
                set.cursorX[a] = static_cast<int16_t>(std::trunc(x));
            }
            const int x = plotRect.left + set.cursorX[a];
            dc.MoveTo(x, plotRect.top);
            dc.LineTo(x, plotRect.bottom);
            // The drawn column is kept apart from cursorX, which may move before the line is
            // erased. Drawing again without erasing first would lose the old position.
            drawnCursorLines[a] = set.cursorX[a];
        }
        if (set.cursorY[a] != -1) {
            const int y = plotRect.top + set.cursorY[a];
            dc.MoveTo(plotRect.left, y);
            dc.LineTo(plotRect.right, y);
            drawnCursorLines[2 + a] = set.cursorY[a];
        }
    }
    dc.SelectPen(old);
}

// Works from the recorded positions, not the current cursors, and sets each to -1 so that a second
// call draws nothing. The solid background pen covers the dashed lines of pair 1 too, but also
// wipes grid and trace pixels beneath the lines, which then have to be drawn again.
void CWspecView::EraseCursorLines(CDC &dc)
{
    const CPen old = dc.SelectPen(CPen{PS_SOLID, 0, dc.GetBkColor()});
    for (int a = 0; a < 2; ++a) {
        if (drawnCursorLines[a] != -1) {
            const int x = plotRect.left + drawnCursorLines[a];
            dc.MoveTo(x, plotRect.top);
            dc.LineTo(x, plotRect.bottom);
            drawnCursorLines[a] = -1;
        }
        if (drawnCursorLines[2 + a] != -1) {
            const int y = plotRect.top + drawnCursorLines[2 + a];
            dc.MoveTo(plotRect.left, y);
            dc.LineTo(plotRect.right, y);
            drawnCursorLines[2 + a] = -1;
        }
    }
    dc.SelectPen(old);
}

// Returns twelve texts, label and value in turn, whichever cursors are set; DrawCursorTable
// derives its spacing from that order. Delta X has no sign, but Delta Y is the first level minus
// the second: -20 and -50 give 30, and swapped they give -30.
std::vector<std::string> CWspecView::CursorTableTexts() const
{
    const SpectrumCursorSet &set = cursors[channel()];
    auto frequencyText = [](bool valid, float f) {
        return valid ? FormatFrequency(f) : kBlankValue;
    };
    auto levelText = [this](bool valid, float level) {
        return valid ? (dbScale ? FormatDecibels(level) : FormatMilliwatts(level)) : kBlankValue;
    };
    const bool x1 = set.cursorX[0] != -1;
    const bool x2 = set.cursorX[1] != -1;
    const bool y1 = set.cursorY[0] != -1;
    const bool y2 = set.cursorY[1] != -1;
    return {
        "X-Cursor 1", frequencyText(x1, set.cursorFrequency[0]),
        "Y-Cursor 1", levelText(y1, set.cursorLevel[0]),
        "X-Cursor 2", frequencyText(x2, set.cursorFrequency[1]),
        "Y-Cursor 2", levelText(y2, set.cursorLevel[1]),
        "Delta X",    frequencyText(x1 && x2, std::fabs(set.cursorFrequency[1] - set.cursorFrequency[0])),
        "Delta Y",    levelText(y1 && y2, set.cursorLevel[0] - set.cursorLevel[1]),
    };
}

void CWspecView::DrawCursorTable(CDC &dc)
{
    const unsigned oldAlign = dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.SelectStockObject(ANSI_VAR_FONT);
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    const int l = lineHeight(dc);
    const int l2 = l + l / 2;
    const int x = plotRect.right + tm.tmMaxCharWidth;
    const std::vector<std::string> lines = CursorTableTexts();
    int y = plotRect.top + l;
    for (size_t i = 0; i < lines.size(); ++i) {
        dc.TextOut(x, y, lines[i]);
        // A value follows its label closely and a wider gap follows the value. With a line height
        // of 16 the bottoms of the first three texts lie 16, 32 and 56 below the plot's top.
        y += (i % 2 == 0) ? l : l2;
    }
    dc.SetTextAlign(oldAlign);
}

void CWspecView::OnCopyText()
{
    if (ChannelIsOff()) {
        ShowMessageBox(QString::fromStdString(OffNote() + "."), MB_OK, this);
        return;
    }
    // The calculator serves every window: the text must be this window's spectrum.
    if (!HoldsItsSpectrum()) {
        if (!canComputeSpectrum()) {
            ShowMessageBox(QStringLiteral("No spectrum to copy until the sweep is complete."),
                           MB_OK, this);
            return;
        }
        computeSpectrum();
    }
    if (!SetClipboardText(SpectrumText(spectrumCalculator()))) {
        ShowMessageBox(QStringLiteral("Cannot open the Clipboard"), MB_OK, this);
    }
}

bool CWspecView::OnCmdMsg(int id, CCmdUI *ui)
{
    switch (id) {
    case ID_EDIT_COPY_TEXT:
        // A non-null ui is only a query about the command: it is answered with true and nothing is
        // carried out.
        if (!ui) {
            OnCopyText();
        }
        return true;
    case ID_SETUP_SPECTRUM:
        if (!ui) {
            OnSpectrumSetup();
        }
        return true;
    default:
        return CScrollView::OnCmdMsg(id, ui);
    }
}

void CWspecView::OnSpectrumSetup()
{
    if (RunSpectrumSetup(*this, spectrumCalculator(), GetDocument(), this)) {
        Relayout();
    }
}
