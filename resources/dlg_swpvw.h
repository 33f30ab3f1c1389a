// SPDX-License-Identifier: GPL-3.0-or-later
// Template 110: the sweep view dialog (horizontal expansion of a scope window).
#ifndef TRAXIS_RESOURCES_DLG_SWPVW_H
#define TRAXIS_RESOURCES_DLG_SWPVW_H

#include "platform/dlgtemplate.h"

namespace SweepViewIds {
enum : int {
    Template = 110,
    ExpansionList = 147,
};
}

const DlgTemplate &SweepViewTemplate();

#endif
