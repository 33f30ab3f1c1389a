// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_csetchn.h"

// Holds the layout of the channel setup dialog as constant data, built on the first call and
// shared by later ones. It carries no settings: the edit fields start with empty text, and which
// channel is meant is not part of the template.
const DlgTemplate &ChannelSetupTemplate()
{
    using K = ControlKind;
    namespace I = ChannelSetupIds;
    // CTL_GROUP splits the radio buttons into two independent choices, AC to DC and OFF to ADD;
    // the flag on the Input Mode label ends the second one, so the order of the entries matters.
    // The range entries stand in the same order as those of the channel bar, so index 3 is 1 V/Div
    // in both. ChannelEdit is disabled, so the user can't type another channel into it.
    static const DlgTemplate tpl{
        I::Template, 187, 96, "Channel Setup", 8, "MS Sans Serif", false,
        {
            {IDOK, K::DefPushButton, "OK", {}, 130, 6, 50, 14, CTL_GROUP},
            {IDCANCEL, K::PushButton, "Cancel", {}, 130, 23, 50, 14, 0},
            {-1, K::StaticLeft, "Channel Select", {}, 4, 4, 50, 8, 0},
            {I::AcRadio, K::RadioButton, "AC", {}, 4, 32, 21, 10, CTL_GROUP},
            {I::DcRadio, K::RadioButton, "DC", {}, 26, 32, 24, 10, 0},
            {I::OffRadio, K::RadioButton, "OFF", {}, 16, 54, 35, 10, CTL_GROUP},
            {I::OnRadio, K::RadioButton, "ON", {}, 55, 54, 35, 10, 0},
            {I::InvertRadio, K::RadioButton, "Invert", {}, 94, 54, 35, 10, 0},
            {I::AddRadio, K::RadioButton, "ADD", {}, 133, 54, 35, 10, 0},
            {-1, K::StaticLeft, "Input Mode", {}, 57, 33, 38, 8, CTL_GROUP},
            {-1, K::StaticLeft, "Channel Mode", {}, 6, 46, 53, 8, 0},
            {-1, K::StaticLeft, "Probe X", {}, 16, 64, 36, 8, 0},
            {-1, K::StaticLeft, "Vertical Pos.", {}, 72, 64, 40, 8, 0},
            {-1, K::StaticLeft, "Offset Volt.", {}, 132, 64, 37, 8, 0},
            {I::VertPosEdit, K::Edit, "", {}, 72, 76, 40, 13, CTL_AUTOHSCROLL},
            {I::OffsetEdit, K::Edit, "", {}, 131, 76, 40, 13, CTL_AUTOHSCROLL},
            {I::RangeList, K::DropDownList, "",
             {"10  V/Div", "5 V/Div", "2  V/Div", "1  V/Div", "500 mV/Div", "200 mV/Div",
              "100 mV/Div", "50   mV/Div"},
             54, 13, 64, 86, 0},
            {-1, K::StaticLeft, "Vert. Sensitivity", {}, 73, 4, 50, 8, 0},
            {I::ChannelEdit, K::Edit, "", {}, 8, 16, 40, 13, CTL_AUTOHSCROLL | CTL_DISABLED},
            {I::ProbeList, K::DropDownList, "", {"X1", "X10", "X20", "X100", "X200", "X1000"},
             10, 75, 48, 65, 0},
        }};
    return tpl;
}
