// SPDX-License-Identifier: GPL-3.0-or-later
// Template 101: the channel setup dialog.
#ifndef TRAXIS_RESOURCES_DLG_CSETCHN_H
#define TRAXIS_RESOURCES_DLG_CSETCHN_H

#include "platform/dlgtemplate.h"

namespace ChannelSetupIds {
enum : int {
    Template = 101,
    AcRadio = 1002, // first of the coupling group
    DcRadio = 1003,
    OffRadio = 1004, // first of the channel-mode group
    OnRadio = 1005,
    InvertRadio = 1006,
    AddRadio = 1007,
    VertPosEdit = 110,
    OffsetEdit = 111,
    RangeList = 112,
    ChannelEdit = 117,
    ProbeList = 118,
};
}

const DlgTemplate &ChannelSetupTemplate();

#endif
