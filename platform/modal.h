// SPDX-License-Identifier: GPL-3.0-or-later
// Running a modal dialog or prompt so that the keyboard comes back to the window that had it.
#ifndef TRAXIS_PLATFORM_MODAL_H
#define TRAXIS_PLATFORM_MODAL_H

class QDialog;

// Runs `dialog` modally and returns its result. When it has closed, the window that was
// active before it (or else the dialog's parent window) is made active again if nothing
// else is: without a window manager nobody else would, and the keys would go nowhere.
int ExecModal(QDialog &dialog);

#endif
