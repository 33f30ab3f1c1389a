// SPDX-License-Identifier: GPL-3.0-or-later
// Top-level windows and dialogs kept within the screen they open on: the window, its title bar
// and frame included, inside the screen's available area (less panels and docks), however
// small the screen or large the scale factor.
#ifndef TRAXIS_PLATFORM_SCREENFIT_H
#define TRAXIS_PLATFORM_SCREENFIT_H

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The geometry (inner, without the frame) a window of inner size `size` with frame `frame`
// gets within `available`: as large as asked where it fits, else as large as the area allows,
// placed so that the whole frame lies inside, as near to `wantedTopLeft` (a frame position) as
// it can be.
QRect FittedGeometry(const QRect &available, const QMargins &frame, const QSize &size, const QPoint &wantedTopLeft);

// Fits `window` (a top-level widget) when it shows (now, if it is shown), and again when the
// window manager has put its frame around it: only then are the title bar's height and the
// borders known.
void KeepOnScreen(QWidget *window);

#endif
