// SPDX-License-Identifier: GPL-3.0-or-later
// Template 100: the About dialog.
#ifndef TRAXIS_RESOURCES_DLG_ABOUT_H
#define TRAXIS_RESOURCES_DLG_ABOUT_H

#include "platform/dlgtemplate.h"

enum : int { IDD_ABOUTBOX = 100 };

const DlgTemplate &AboutTemplate();

#endif
