// SPDX-License-Identifier: GPL-3.0-or-later
// Whole scale factors only. Views keep what they draw in an image of their logical size, and
// at a fractional device pixel ratio the toolkit would stretch it unevenly: lines one and two
// pixels wide in turn, blocky text. At a whole ratio every pixel becomes the same square.
#ifndef TRAXIS_PLATFORM_SCALING_H
#define TRAXIS_PLATFORM_SCALING_H

#include <QByteArray>

// The scale factor asked for in `requested` (a QT_SCALE_FACTOR value) rounded to the nearest
// whole number, at least 1; an empty or unreadable value is returned as it is.
QByteArray WholeScaleFactor(const QByteArray &requested);

// Rounds the desktop's scale factor (the toolkit's rounding policy) and QT_SCALE_FACTOR to
// whole numbers, and keeps the fonts at their size where a factor is rounded up. Must run
// before the QApplication is made.
void UseWholeScaleFactors();

#endif
