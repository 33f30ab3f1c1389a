// SPDX-License-Identifier: GPL-3.0-or-later
// The scope view: the two channels of a document's sweep as traces on a graticule, with
// level markers, time labels, the readout table, two cursor pairs and their readouts.
//
// It draws straight into its retained surface and removes what it drew by drawing it again
// in the background colour, so it keeps, for everything on screen, what it needs to draw it
// once more (the trace buffers and the drawn positions of markers and cursors). While a sweep
// arrives it draws only the new stretch of each trace.
#ifndef TRAXIS_SCOPE_TRAXIVW_H
#define TRAXIS_SCOPE_TRAXIVW_H

#include "platform/view.h"
#include "scope/readouts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTraxisDoc;
struct ChannelSettings;

// The graticule of the scope view in logical units.
constexpr CRect kGraticule{60, 60, 560, 300};

// The sweep of `doc` as text, one line per sample: the time, then the volts of each channel
// ("%10f, %10f, %10f" and CR LF). A calibration gain of 0 is taken as 1 and stored so.
std::string SweepAsText(CTraxisDoc &doc);

class CTraxisView : public CScrollView {
public:
    struct CursorPixel {
        int16_t x = -1;
        int16_t y = -1;
    };

    explicit CTraxisView(QWidget *parent = nullptr);
    ~CTraxisView() override;

    // The document as the scope's own document class (null when none is attached).
    CTraxisDoc *GetDocument() const;

    void OnPrepareDC(CDC &dc, CPrintInfo *info) override;
    void OnInitialUpdate() override;
    void OnUpdate(DocView *sender, int16_t hint) override;
    void OnDraw(CDC &dc) override;
    bool OnPreparePrinting(CPrintInfo &info) override;
    void OnBeginPrinting(CDC &dc, CPrintInfo &info) override;
    void OnPrint(CDC &dc, CPrintInfo &info) override;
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

    // Drawing operations.
    void DrawMarkers(CDC &dc);
    void DrawFrame(CDC &dc);
    void DrawGrid(CDC &dc);
    void DrawTraceRange(CDC &dc, int slot, int fromColumn, int toColumn, int step);
    void DrawXYRange(CDC &dc, int fromPoint, int toPoint);
    void ErasePass(CDC &dc);
    void DrawLabels(CDC &dc, const CRect &rect);

    // Cursors of the readout channel.
    void PlaceCursor(int which, int x, int y);
    void UpdateCursorPanes(int which);
    void DrawCursors(CDC &dc);
    void EraseCursors(CDC &dc);
    void DrawCursorReadouts(CDC &dc, const CRect &rect);

    // Commands.
    void OnCopyText();
    void OnSweepView();

    // The view's data.
    CPoint plotOrigin{60, 60};
    std::array<std::vector<int16_t>, 4> traceBuffers;
    std::array<COLORREF, 4> traceColours{RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 127)};
    std::array<int16_t, 4> traceModes{0, 0, -1, -1};
    CursorPixel cursorPixels[4][2];
    float cursorTimes[4][2] = {};
    float cursorVolts[4][2] = {};
    uint16_t windowStart = 0;
    uint16_t drawnFrom = 0;
    uint16_t drawnTo = 0;
    uint16_t expansion = 1;
    uint16_t drawnExpansion = 1;
    uint16_t windowColumns = 500;
    CPoint scrollOffset;
    int16_t drawnCursorX[2] = {-1, -1};
    int16_t drawnCursorY[2] = {-1, -1};
    int16_t drawnMarkerY[3] = {-1, -1, -1};
    int16_t lostFocus = 0;
    int16_t activeCursor = 0;
    int16_t xyMode = 0;
    int16_t redrawPending = 0;

    // Columns each trace buffer holds: a window of 500 and room to spare.
    static constexpr int kTraceBufferColumns = 513;

private:
    // Widens the scroll area where the log line would not show whole in it (then repaints).
    void fitScrollWidth();
    void update(int16_t hint);
    void windowReset(CDC &dc);
    void fillWindow();
    void drawFilled(CDC &dc);
    void commonTail(CDC &dc, int16_t hint);
    int readoutSlot() const;
    // The document whose settings the cursors read: the current document, else this view's.
    const CTraxisDoc *cursorDocument() const;
    void windowTimes(double &tStart, double &tEnd) const;
    void drawMarkerShape(CDC &dc, int marker, int y);
    void mouseCursor(int pair, CPoint point);
    // A completed sweep drawn over the last one in one go (the erase, then the whole new
    // trace): false when it must be drawn the plain way.
    bool quickSweep(CClientDC &dc);
    void rememberSweep(CDC &dc);

    bool destroyed_ = false;

    // What the last completed sweep drawn in one go left on the surface: erasing the old
    // traces, the markers, frame, grid and cursors and drawing the new traces sets, in every
    // column where the traces do not change, the pixels standing there already. While the
    // surface is as that sweep left it (its generation), with the same traces, marks and
    // colours, only the changed columns are drawn.
    struct SweepMemo {
        bool valid = false;
        uint64_t generation = 0;
        std::array<std::vector<int16_t>, 2> traces;
        std::array<int16_t, 4> modes{};
        uint16_t expansion = 0;
        int16_t marksBefore[7] = {};
        int16_t marksAfter[7] = {};
        std::array<COLORREF, 4> colours{};
        COLORREF background = 0;
    };
    SweepMemo memo_;
    std::array<std::vector<int16_t>, 2> before_;
    std::vector<CDC::ColumnRange> columns_;
    void marks(int16_t out[7]) const;
    void setMarks(const int16_t in[7]);
};


#endif
