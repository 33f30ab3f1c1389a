// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own classic look: a grey face with black text in every window, whatever
// colours and style the desktop theme would give the application.
#ifndef TRAXIS_PLATFORM_PALETTE_H
#define TRAXIS_PLATFORM_PALETTE_H

#include <QColor>
#include <QPalette>

// A complete palette (every role of every colour group set) built around the dialog face
// and text colours: white edit fields, navy selection, grey disabled text.
QPalette ClassicPalette(const QColor &face, const QColor &text);

// Gives the application the Fusion style, which draws with the palette it is given, and
// ClassicPalette. Needs the QApplication; later theme changes keep these colours.
void ApplyClassicLook(const QColor &face, const QColor &text);

#endif
