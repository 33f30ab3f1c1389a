// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up errors of the window program (no driver, a driver without the exports, a main
// window that cannot be made): one line on stderr as always, and the same text in a message
// box, so that a program started from the desktop menu does not vanish without a word.
#ifndef TRAXIS_APP_STARTERROR_H
#define TRAXIS_APP_STARTERROR_H

#include <string>

// Prints `message` and shows it in a box when someone can see one. Without an application
// object yet (the error came before the toolkit started) it starts one for the box, but only
// when a display is named; a display that cannot be reached shows nothing and ends nothing.
void ReportStartupError(const std::string &message);

#endif
