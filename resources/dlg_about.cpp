// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_about.h"

// Supplies the fixed layout of the About dialog: an icon, three lines of text and an OK button.
// The template is built on the first call, and later calls return the same object.
const DlgTemplate &AboutTemplate()
{
    using K = ControlKind;
    static const DlgTemplate tpl{
        IDD_ABOUTBOX, 217, 55, "About TRAXIS", 8, "MS Sans Serif", false,
        {
            {-1, K::Icon, "", {}, 11, 17, 20, 20, 0},
            {-1, K::StaticLeft, "TRAXIS Application Version 1.2", {}, 40, 10, 119, 8, 0},
            {-1, K::StaticLeft, "Storage scope and spectrum", {}, 40, 25, 119, 8, 0},
            {-1, K::StaticLeft, "Licence: GPL-3.0-or-later", {}, 40, 38, 119, 8, 0},
            {IDOK, K::DefPushButton, "OK", {}, 176, 6, 32, 14, CTL_GROUP},
        }};
    return tpl;
}
