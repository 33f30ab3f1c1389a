// SPDX-License-Identifier: GPL-3.0-or-later
// Templates 106 (sweep bar, docked at the bottom) and 108 (channel bar, docked at the top),
// and the ids of their controls.
#ifndef TRAXIS_RESOURCES_DLG_BARS_H
#define TRAXIS_RESOURCES_DLG_BARS_H

#include "platform/dlgtemplate.h"

#include <cstdint>

enum BarTemplateId : int {
    IDD_SWEEPBAR = 106,
    IDD_CHANNELBAR = 108,
};

// The two control bars of the main frame. Control id 135 exists on both (Erase button on
// the sweep bar, channel 2 range list on the channel bar), so a control is addressed by
// bar and id.
enum class Bar : int16_t { Sweep = 0, Channel = 1 };

// Control ids of the sweep bar.
enum SweepBarId : int16_t {
    IDC_SINGLE_SWEEP = 123,
    IDC_RUN_PAUSE = 124,
    IDC_SWEEP_RATE = 125,
    IDC_TRIG_MODE = 126,
    IDC_TRIG_SOURCE = 127,
    IDC_ERASE = 135,
    IDC_LOC_LEFT = 138,
    IDC_LOC_RIGHT = 139,
    IDC_LOC_BOX = 140,
    IDC_LOC_FAST_RIGHT = 141,
    IDC_LOC_FAST_LEFT = 142,
    IDC_LOG = 145,
};

// Control ids of the channel bar.
enum ChannelBarId : int16_t {
    IDC_COUPLING_1 = 133,
    IDC_RANGE_1 = 134,
    IDC_RANGE_2 = 135,
    IDC_COUPLING_2 = 136,
    IDC_READOUT_CH1 = 143,
    IDC_READOUT_CH2 = 144,
};

const DlgTemplate &SweepBarTemplate();
const DlgTemplate &ChannelBarTemplate();

#endif
