// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the headless mode's --picture: the scope view of a document drawn offscreen.
#ifndef TRAXIS_APP_SCOPEPICTURE_H
#define TRAXIS_APP_SCOPEPICTURE_H

#include <string>

class CTraxisDoc;

// Draws a scope view of `doc` without a display and writes its picture to `path` (.png, .svg
// or .pdf). Makes the toolkit's application object on the offscreen platform when there is
// none. False with a one-line error.
bool WriteScopePicture(CTraxisDoc &doc, const std::string &path, std::string &error);

#endif
