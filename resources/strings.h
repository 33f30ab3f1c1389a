// SPDX-License-Identifier: GPL-3.0-or-later
// The program's string table: main title, template strings, status-pane sizing texts,
// menu prompts and the framework's messages.
#ifndef TRAXIS_RESOURCES_STRINGS_H
#define TRAXIS_RESOURCES_STRINGS_H

#include <QString>

enum StringResourceId : int {
    IDS_MAINFRAME_TITLE = 2,
    IDS_SCOPE_TEMPLATE = 3,
    IDS_PANE_STATE = 4,
    IDS_PANE_X1 = 5,
    IDS_SPECTRUM_TEMPLATE = 6,
    IDS_PANE_Y1 = 7,
    IDS_PANE_X2 = 8,
    IDS_PANE_Y2 = 9,
    IDS_CONFIG_TEMPLATE = 10,
    AFX_IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
    AFX_IDP_COMMAND_FAILURE = 61705,
};

// The text of string `id`, or an empty string when the table has none.
QString LoadStringResource(int id);

// The status-bar prompt of menu command `id` (the text up to a line break), or empty.
QString CommandPrompt(int id);

#endif
