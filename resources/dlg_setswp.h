// SPDX-License-Identifier: GPL-3.0-or-later
// Template 103: the sweep setup dialog.
#ifndef TRAXIS_RESOURCES_DLG_SETSWP_H
#define TRAXIS_RESOURCES_DLG_SETSWP_H

#include "platform/dlgtemplate.h"

namespace SweepSetupIds {
enum : int {
    Template = 103,
    RateList = 101,
    LengthEdit = 120,
    TrigLevelEdit = 110,
    TrigModeList = 112,
    TrigSourceList = 113,
    DelayEdit = 111,
    SingleSweepButton = 123,
    RunPauseButton = 124,
    HoldEdit = 117,
    EraseCheck = 136,
    LocEdit = 140,
    LocLeft = 138,
    LocRight = 139,
    LocFastRight = 141,
    LocFastLeft = 142,
    AutoCheck = 143, // Auto: a sweep without a trigger completes after a while
};
}

const DlgTemplate &SweepSetupTemplate();

#endif
