// SPDX-License-Identifier: GPL-3.0-or-later
// Puts every program-wide value back to its start-up state, so that a test starts clean and
// leaves nothing behind for the next one. For tests linking the core, files and scope view.
#ifndef TRAXIS_TESTS_SUPPORT_PROGRAM_STATE_H
#define TRAXIS_TESTS_SUPPORT_PROGRAM_STATE_H

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/logfiles.h"
#include "files/wconfig.h"
#include "platform/docview.h"
#include "scope/traxivw.h"
#include "scope/core/vcalcs.h"

inline void ResetProgramValues()
{
    settingsState().Reset();
    sweepCycle().Reset();
    documentState().Reset();
    hardwareSelection().Reset();
    readoutState().Reset();
    viewFocus().Reset();
    logFileState().Reset();
    configFileState().Reset();
    ResetLiveMeasurements();
}

#endif
