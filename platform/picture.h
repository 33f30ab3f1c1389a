// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a view, for keeping what a window shows: its whole drawing, also what is
// scrolled out of view, whatever the window's size. PNG is the drawing's pixels at the screen's
// device pixel ratio; SVG and PDF are vector copies of the same drawing at the same size, each
// line and text where the pixels have it. Printing lays a view out on paper apart from these.
#ifndef TRAXIS_PLATFORM_PICTURE_H
#define TRAXIS_PLATFORM_PICTURE_H

#include <QString>
#include <QStringList>

#include <optional>

class CView;

enum class PictureFormat { Png, Svg, Pdf };

// The format a file name asks for by its suffix (.png, .svg, .pdf, any case); none otherwise.
std::optional<PictureFormat> PictureFormatOf(const QString &path);

// The file-prompt filters of the three formats, PNG first.
QStringList PictureFilters();

// Writes the picture of `view` to `path` in the format its suffix names. The file appears only
// when complete. False with a message in `error` when the name has no known suffix or the file
// cannot be written.
bool ExportViewPicture(CView &view, const QString &path, QString *error = nullptr);

#endif
