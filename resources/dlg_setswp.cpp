// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_setswp.h"

// Holds the layout of the sweep setup dialog as constant data, built on the first call and shared
// by later ones. Rate, trigger and delay controls are found by the ids in SweepSetupIds, while
// labels share the id -1 and can't be told apart by it. Some ids, such as 110 to 112, also occur
// in the channel setup dialog, so an id means something only together with its dialog.
const DlgTemplate &SweepSetupTemplate()
{
    using K = ControlKind;
    namespace I = SweepSetupIds;
    // The rate, trigger mode and trigger source lists follow the order of the sweep bar's lists,
    // though most texts differ: trigger mode index 1 is Rising Edge here and Rise there. A change
    // of order in one place makes the indexes disagree. The array order is not the order on
    // screen: LocFastLeft comes last but at x 136 stands left of LocLeft at 148.
    static const DlgTemplate tpl{
        I::Template, 195, 127, "Sweep Setup", 8, "MS Sans Serif", false,
        {
            {IDOK, K::DefPushButton, "OK", {}, 130, 6, 50, 14, CTL_GROUP},
            {IDCANCEL, K::PushButton, "Cancel", {}, 130, 23, 50, 14, 0},
            {I::RateList, K::DropDownList, "",
             {"100 Sec/Div", "50 Sec/Div", "20 Sec/Div", "10 Sec/Div", "5 Sec/Div",
              "2 Sec/Div", "1 Sec/Div", "500 mSec/Div", "200 mSec/Div", "100 mSec/Div",
              "50 mSec/Div", "20 mSec/Div", "10 mSec/Div", "5 mSec/Div", "2 mSec/Div",
              "1 mSec/Div", "500 uSec/Div", "200 uSec/Div", "100 uSec/Div", "50 uSec/Div"},
             3, 18, 67, 225, 0},
            {-1, K::StaticLeft, "Sweep Rate", {}, 6, 5, 41, 8, 0},
            {-1, K::StaticLeft, "Sweep Size", {}, 84, 6, 38, 8, 0},
            {I::LengthEdit, K::Edit, "", {}, 83, 18, 31, 13, CTL_AUTOHSCROLL},
            {I::TrigLevelEdit, K::Edit, "", {}, 115, 55, 40, 13, CTL_AUTOHSCROLL},
            {-1, K::StaticLeft, "Trg Mode", {}, 5, 46, 30, 8, 0},
            {-1, K::StaticLeft, "Trg Source", {}, 73, 46, 38, 8, 0},
            {-1, K::StaticLeft, "Trg Level", {}, 119, 46, 30, 8, 0},
            {I::TrigModeList, K::DropDownList, "", {"None", "Rising Edge", "Falling Edge"},
             5, 55, 58, 56, 0},
            {I::TrigSourceList, K::DropDownList, "", {"CH 1", "CH 2", "EXT"}, 70, 55, 37, 40, 0},
            {I::AutoCheck, K::CheckBox, "Auto", {}, 159, 56, 32, 10, 0},
            {I::DelayEdit, K::Edit, "", {}, 6, 86, 40, 13, CTL_AUTOHSCROLL},
            {-1, K::StaticLeft, "Sweep Delay", {}, 6, 75, 45, 8, 0},
            {I::SingleSweepButton, K::PushButton, "Single Sweep", {}, 67, 85, 50, 14, 0},
            {I::RunPauseButton, K::PushButton, "Run/Pause", {}, 126, 85, 50, 14, 0},
            {I::HoldEdit, K::Edit, "", {}, 6, 111, 40, 13, CTL_AUTOHSCROLL},
            {-1, K::StaticLeft, "Hold Time", {}, 5, 101, 41, 8, 0},
            {I::EraseCheck, K::CheckBox, "ERASE", {}, 52, 112, 35, 10, 0},
            {I::LocEdit, K::Edit, "", {}, 116, 111, 18, 12, CTL_READONLY | CTL_AUTOHSCROLL},
            {-1, K::StaticRight, "Loc", {}, 99, 113, 15, 8, 0},
            {I::LocLeft, K::PushButton, "<-", {}, 148, 111, 10, 12, 0},
            {I::LocRight, K::PushButton, "->", {}, 159, 111, 10, 12, 0},
            {I::LocFastRight, K::PushButton, "->>", {}, 169, 111, 10, 12, 0},
            {I::LocFastLeft, K::PushButton, "<<-", {}, 136, 111, 10, 12, 0},
        }};
    return tpl;
}
