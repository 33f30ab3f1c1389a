// SPDX-License-Identifier: GPL-3.0-or-later
// Template 112: the spectrum setup dialog.
#ifndef TRAXIS_RESOURCES_DLG_SPSETUP_H
#define TRAXIS_RESOURCES_DLG_SPSETUP_H

#include "platform/dlgtemplate.h"

namespace SpectrumSetupIds {
enum : int {
    Template = 112,
    SizeList = 101,
    WindowList = 112,
    RangeList = 118,
    DbCheck = 148,
    LogCheck = 149,
    PhaseCheck = 151,
    InstRadio = 1002, // first of the averaging group: Inst, Avg., Peak
    AvgRadio = 1003,
    PeakRadio = 150,
    SizeNote = 152, // why larger sizes are not offered for a recorded sweep
};
}

const DlgTemplate &SpectrumSetupTemplate();

#endif
