// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_swpvw.h"

// Holds the layout of the sweep view dialog, built once and shared by later calls; its one list
// offers the expansions X1 to X100, where index 3 means X10.
const DlgTemplate &SweepViewTemplate()
{
    using K = ControlKind;
    namespace I = SweepViewIds;
    static const DlgTemplate tpl{
        I::Template, 118, 54, "Sweep View", 8, "MS Sans Serif", false,
        {
            {IDOK, K::DefPushButton, "OK", {}, 60, 5, 50, 14, CTL_GROUP},
            {IDCANCEL, K::PushButton, "Cancel", {}, 60, 25, 50, 14, 0},
            {-1, K::StaticLeft, "Expansion", {}, 5, 15, 36, 8, 0},
            {I::ExpansionList, K::DropDownList, "",
             {"X1", "X2", "X5", "X10", "X20", "X50", "X100"}, 5, 25, 48, 35, 0},
        }};
    return tpl;
}
