// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_bars.h"

// Describes the two control bars as constant data: which controls they hold, where these stand and
// what their lists offer. Each function builds its template on the first call and then returns a
// reference to that same object, which callers can keep but not change. The ids come from the
// header and are unique only within one bar.
const DlgTemplate &SweepBarTemplate()
{
    using K = ControlKind;
    // The position of a list entry is its index, so inserting or reordering entries changes what
    // an index stands for. The rates fall by a factor of ten every three entries: index 0 is 100
    // S/D, 3 is 10 S/D, 6 is 1 S/D, and 19, the last, is 50 uS/D.
    static const DlgTemplate tpl{
        IDD_SWEEPBAR, 297, 12, "", 8, "MS Sans Serif", true,
        {
            {IDC_SINGLE_SWEEP, K::DefPushButton, "S Swp", {}, 0, 0, 20, 12, CTL_GROUP},
            {IDC_RUN_PAUSE, K::PushButton, "Run/Stp", {}, 25, 0, 27, 12, 0},
            {IDC_SWEEP_RATE, K::DropDownList, "",
             {"100 S/D", "50 S/D", "20 S/D", "10 S/D", "5 S/D", "2 S/D", "1 S/D", "500 mS/D",
              "200 mS/D", "100 mS/D", "50 mS/D", "20 mS/D", "10 mS/D", "5 mS/D", "2 mS/D",
              "1 mS/D", "500 uS/D", "200 uS/D", "100 uS/D", "50 uS/D"},
             55, 0, 42, 31, 0},
            {IDC_ERASE, K::PushButton, "Erase", {}, 100, 0, 20, 12, 0},
            {-1, K::StaticRight, "Trig", {}, 120, 2, 14, 8, 0},
            {IDC_TRIG_MODE, K::DropDownList, "", {"Off", "Rise", " Fall"}, 135, 0, 25, 33, 0},
            {IDC_TRIG_SOURCE, K::DropDownList, "", {"CH 1", "CH 2", "EXT"}, 165, 0, 30, 32, 0},
            {IDC_LOG, K::PushButton, "Log", {}, 200, 1, 15, 10, 0},
            {-1, K::StaticRight, "Loc", {}, 215, 2, 15, 8, 0},
            {IDC_LOC_BOX, K::Edit, "", {}, 230, 0, 18, 12, CTL_READONLY | CTL_AUTOHSCROLL},
            {IDC_LOC_FAST_LEFT, K::PushButton, "<<-", {}, 250, 0, 10, 12, 0},
            {IDC_LOC_LEFT, K::PushButton, "<-", {}, 261, 0, 10, 12, 0},
            {IDC_LOC_RIGHT, K::PushButton, "->", {}, 272, 0, 10, 12, 0},
            {IDC_LOC_FAST_RIGHT, K::PushButton, "->>", {}, 283, 0, 10, 12, 0},
        }};
    return tpl;
}

const DlgTemplate &ChannelBarTemplate()
{
    using K = ControlKind;
    // Both range lists are filled from this one vector, so an index means the same range for
    // either channel; index 4 is 500 mV/Div.
    static const std::vector<std::string> ranges{"10  V/Div",  "5 V/Div",    "2  V/Div",
                                                 "1  V/Div",   "500 mV/Div", "200 mV/Div",
                                                 "100 mV/Div", "50   mV/Div"};
    // One group from CH 1 on, so that the two readout buttons exclude each other.
    static const DlgTemplate tpl{
        IDD_CHANNELBAR, 237, 12, "", 8, "MS Sans Serif", true,
        {
            {IDC_READOUT_CH1, K::RadioButton, "CH 1", {}, 0, 1, 25, 10, CTL_GROUP},
            {IDC_RANGE_1, K::DropDownList, "", ranges, 25, 0, 50, 44, 0},
            {IDC_COUPLING_1, K::DropDownList, "", {"AC", "DC"}, 80, 0, 22, 35, 0},
            {IDC_READOUT_CH2, K::RadioButton, "CH 2", {}, 130, 0, 25, 10, 0},
            {IDC_RANGE_2, K::DropDownList, "", ranges, 160, 0, 50, 45, 0},
            {IDC_COUPLING_2, K::DropDownList, "", {"AC", "DC"}, 215, 0, 22, 35, 0},
        }};
    return tpl;
}
