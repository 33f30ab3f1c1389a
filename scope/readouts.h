// SPDX-License-Identifier: GPL-3.0-or-later
// What the scope and spectrum views share about their readouts: which view has the focus (its
// cursor readouts are the ones shown), the channel they show them for, and the readout table
// both draw.
#ifndef TRAXIS_SCOPE_READOUTS_H
#define TRAXIS_SCOPE_READOUTS_H

#include "platform/dc.h"

#include <cstdint>
#include <string>

class CTraxisDoc;
class CView;
struct ChannelSettings;

// Which view has the focus, shared by the scope and spectrum views and the main frame.
struct ViewFocusState {
    CView *currentView = nullptr;   // the view that last got the focus
    CView *lastScopeView = nullptr; // the scope view that last got the focus
    int16_t viewFocusLost = 0;      // a scope or spectrum view lost the focus, none gained it

    void Reset() { *this = ViewFocusState(); }
};

ViewFocusState &viewFocus();

// The view that last got the focus redraws its cursor readouts for the readout channel and
// updates itself (the main frame calls this after the CH 1 / CH 2 buttons). Nothing happens
// while no view has had the focus.
void RefreshReadouts();

// The main frame's program-wide value that the views read: the channel whose cursor
// readouts they show, chosen with the CH 1 / CH 2 buttons of the channel bar.
struct ReadoutState {
    int16_t readoutChannel = 0; // 0 = CH 1, 1 = CH 2

    void Reset() { *this = ReadoutState(); }
};

ReadoutState &readoutState();

// The readout table below `rect` (settings and measurements of both channels), the sweep-rate
// and log lines above it and the sweep stamp over its top edge, for `doc`. Leaves the fixed
// font selected. The spectrum view draws it around its own plot too. In print its lines are
// spread three times as far apart, unless `spreadInPrint` is false.
void DrawReadoutTable(const CTraxisDoc &doc, CDC &dc, const CRect &rect, bool spreadInPrint = true);

// Where the log line of the readout table above `rect` ends (the one text of the table with
// no bound on its length: a file's whole path) for `doc`; rect.left while it shows no name.
// Selects the fixed font.
int LogLineRight(CDC &dc, const CRect &rect, const CTraxisDoc &doc);
// The name the log line of `doc` shows: for the live document the log file being written
// while logging is on (else none), for any other document its own file.
std::string LogLineName(const CTraxisDoc &doc);

// Texts of the readout table: the sweep rate per division of a sample interval, and the
// volts per division of a channel's range.
std::string SweepRateText(int32_t samplePeriodNs);
std::string VoltsPerDivisionText(const ChannelSettings &channel);

// Line height of the selected font: tmHeight (three times that when printing, unless
// `spreadInPrint` is false) plus 2.
int ReadoutLineHeight(const CDC &dc, bool spreadInPrint = true);

#endif
