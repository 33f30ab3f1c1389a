// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window: the power spectrum of the readout channel of a document, computed
// after every completed sweep by the program's one spectrum calculator, on a linear or a
// logarithmic frequency axis, with two cursor pairs, band power and distortion readouts,
// averaging keys, printing and a text copy of the bins.
//
// Like the scope view it draws straight into its retained surface and removes old traces by
// drawing them again in the background colour; only a redraw hint repaints the whole window.
#ifndef TRAXIS_SPECTRUM_WSPECVW_H
#define TRAXIS_SPECTRUM_WSPECVW_H

#include "platform/view.h"
#include "spectrum/core/wspecvw_plot.h"

#include <cstdint>
#include <string>
#include <vector>

class CTraxisDoc;

enum : int {
    ID_SETUP_SPECTRUM = 32774,
};

class CWspecView;

// The spectrum view that last got the focus.
struct SpectrumViewState {
    CWspecView *lastSpectrumView = nullptr;

    void Reset() { *this = SpectrumViewState(); }
};

SpectrumViewState &spectrumViewState();

class CWspecView : public CScrollView, public SpectrumPlot {
public:
    explicit CWspecView(QWidget *parent = nullptr);
    ~CWspecView() override;

    CTraxisDoc *GetDocument() const;

    // Lays the window out for its settings (plot, axis, scroll area, calculator).
    void Layout();
    // Lays the window out again after its settings changed and shows at once the spectrum of
    // what its document holds at the new settings, then repaints the whole window.
    void Relayout();

    void OnInitialUpdate() override;
    void OnUpdate(DocView *sender, int16_t hint) override;
    void OnDraw(CDC &dc) override;
    void OnPrepareDC(CDC &dc, CPrintInfo *info) override;
    bool OnPreparePrinting(CPrintInfo &info) override;
    void OnEndPrinting(CDC &dc, CPrintInfo &info) override;
    bool OnCmdMsg(int id, CCmdUI *ui) override;

    void OnLButtonDown(CPoint point) override;
    void OnRButtonDown(CPoint point) override;
    void OnKeyDown(int virtualKey, int repeatCount) override;
    void OnChar(unsigned character, int repeatCount) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnNcLButtonDown() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnRefreshReadouts() override;

    // Commands.
    void OnCopyText();
    void OnSpectrumSetup();

    // Drawing operations (logical coordinates of the scroll area).
    void DrawFrame(CDC &dc);
    void DrawGrid(CDC &dc);
    void DrawLabels(CDC &dc);
    void DrawLeftReadouts(CDC &dc);
    void DrawCursorTable(CDC &dc);
    // What the left column and the cursor table show now, top to bottom.
    std::vector<std::string> LeftColumnTexts() const;
    std::vector<std::string> CursorTableTexts() const;
    void DrawCursorLines(CDC &dc);
    void EraseCursorLines(CDC &dc);
    void DrawTraces(CDC &dc);
    void Erase(CDC &dc);

    // The channel shown is switched off: it has no spectrum, and the plot says so instead.
    bool ChannelIsOff() const;
    std::string OffNote() const;

    // Shows the texts of pair a in the main frame's cursor panes.
    void RefreshStatusTexts(int a);

    // The shared calculator holds this window's spectrum: of its document, channel and
    // location, computed since the last layout of any window.
    bool HoldsItsSpectrum() const;

    COLORREF traceColours[4] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 127)};

private:
    int16_t channel() const;
    int lineHeight(CDC &dc) const;
    void update(int16_t hint);
    // Widens the margins where a text beside the plot would not show whole in them, and then
    // repaints; true when it did.
    bool fitMarginsToTexts();
    CSize scrollSize() const;
    CRect plotBounds() const;
    // The readout table around the plot (its lines not spread in print) and the readouts left
    // of it.
    void drawReadouts(CDC &dc);
    void drawTrace(CDC &dc, int j, const CPen &pen);
    void drawOffNote(CDC &dc);
    // Follows a switch of the channel off or on; true when it is off (nothing more to draw).
    bool followChannelOff(CDC &dc, int16_t hint);
    void computeSpectrum();
    // The document holds a whole sweep to compute from.
    bool canComputeSpectrum() const;
    void placeFromMouse(int a, CPoint point);
    void afterCursorChange(int a);

    // A completed sweep: erase, the new spectrum, readouts and traces. True when it ended with
    // the whole trace standing on the surface as the sweep left it (see SweepMemo).
    bool sweepComplete(CDC &dc, bool &scaleChanged);
    // The columns a new trace changes against `before`, or false when the whole picture must
    // be drawn (see SweepMemo).
    bool changedColumns(CDC &dc, const std::vector<int16_t> &before, std::vector<CDC::ColumnRange> &columns);
    void rememberSweep(CDC &dc);
    // Limits the drawing to the changed columns (on) or lets it draw everywhere again.
    void setClip(CDC &dc, bool on);

    bool laidOut_ = false;
    bool shownOff_ = false; // the surface shows the note of a channel switched off
    std::vector<int16_t> inputScratch_; // the block when fewer samples are held than points
    std::vector<float> voltScratch_;    // the shown voltage of an inverted or summed channel

    // What the last completed sweep left on the surface. Erasing the old trace, the frame, grid
    // and cursor lines and drawing the new trace sets, in every column where the trace does not
    // change, the pixels that stand there already: while the surface is as that sweep left it
    // (its generation), with the same trace, cursor lines and colours, only the changed columns
    // are drawn.
    struct SweepMemo {
        bool valid = false;
        uint64_t generation = 0;
        int16_t channel = -1;
        std::vector<int16_t> trace;
        int16_t cursorLinesBefore[4] = {-1, -1, -1, -1};
        int16_t cursorLinesAfter[4] = {-1, -1, -1, -1};
        COLORREF colour = 0;
        COLORREF background = 0;
    };
    SweepMemo memo_;
    SpectrumPlot before_; // the plot as the sweep found it
    std::vector<CDC::ColumnRange> columns_;
    bool clipping_ = false;
};

// The view the Spectrum Display command opens on a document (the framework attaches it).
CView *CreateSpectrumView(CDocument &document);

#endif
