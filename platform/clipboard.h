// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard text: what Copy Text puts there and what a test reads back.
#ifndef TRAXIS_PLATFORM_CLIPBOARD_H
#define TRAXIS_PLATFORM_CLIPBOARD_H

#include <string>

// Replaces the clipboard's contents by `text` (the system's line ends are kept as given).
// False when there is no clipboard to put it on.
bool SetClipboardText(const std::string &text);

// The clipboard's text, or an empty string when it holds none.
std::string GetClipboardText();

#endif
