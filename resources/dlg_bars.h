// SPDX-License-Identifier: GPL-3.0-or-later
// Templates 106 (sweep bar, docked at the bottom) and 108 (channel bar, docked at the top).
// The control ids are those of acquisition/ui.h (SweepBarId, ChannelBarId).
#ifndef TRAXIS_RESOURCES_DLG_BARS_H
#define TRAXIS_RESOURCES_DLG_BARS_H

#include "platform/dlgtemplate.h"

enum BarTemplateId : int {
    IDD_SWEEPBAR = 106,
    IDD_CHANNELBAR = 108,
};

const DlgTemplate &SweepBarTemplate();
const DlgTemplate &ChannelBarTemplate();

#endif
