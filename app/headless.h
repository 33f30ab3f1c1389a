// SPDX-License-Identifier: GPL-3.0-or-later
// The program without windows: the same start-up and sweep cycle, paced by the two timers in
// a plain loop, for unattended logging and measuring.
#ifndef TRAXIS_APP_HEADLESS_H
#define TRAXIS_APP_HEADLESS_H

#include <string>
#include <vector>

#include "app/options.h" // the command line it reads

class CTraxisDoc;

// Runs `traxis --headless ...`; returns the exit status.
int RunHeadless(int argc, char **argv);

// Draws the picture --picture FILE asks for from the document of the last sweep; false with a
// one-line error. The window program's build installs one; without it --picture is refused.
using HeadlessPictureWriter = bool (*)(CTraxisDoc &doc, const std::string &path, std::string &error);
void SetHeadlessPictureWriter(HeadlessPictureWriter writer);

#endif
