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
#include "spectrum/wspecvw_plot.h"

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
    void DrawCursorLines(CDC &dc);
    void EraseCursorLines(CDC &dc);
    void DrawTraces(CDC &dc);
    void Erase(CDC &dc);

    // Shows the texts of pair a in the main frame's cursor panes.
    void RefreshStatusTexts(int a);

    COLORREF traceColours[4] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 127)};

private:
    int16_t channel() const;
    int lineHeight(CDC &dc) const;
    void drawTrace(CDC &dc, int j, const CPen &pen);
    void computeSpectrum();
    void placeFromMouse(int a, CPoint point);
    void afterCursorChange(int a);

    bool laidOut_ = false;
    std::vector<int16_t> inputScratch_; // the block when fewer samples are held than points
};

// The view the Spectrum Display command opens on a document (the framework attaches it).
CView *CreateSpectrumView(CDocument &document);

#endif
