// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/dlg_spsetup.h"

// Holds the layout of the spectrum setup dialog as constant data, built on the first call and
// shared by later ones. Lists choose size, window and level range, check boxes the way of display,
// and one radio group the averaging.
const DlgTemplate &SpectrumSetupTemplate()
{
    using K = ControlKind;
    namespace I = SpectrumSetupIds;
    // The sizes are successive powers of two, so index i means 2^(8 + i) points: index 3 gives
    // 2^11 = 2048. Inst, Avg. and Peak form one group that ends at the CTL_GROUP of OK, but their
    // ids are 1002, 1003 and 150, so they can't be handled as a run of consecutive ids. SizeNote
    // starts out empty.
    static const DlgTemplate tpl{
        I::Template, 196, 130, "Spectrum Setup", 8, "MS Sans Serif", false,
        {
            {-1, K::StaticLeft, "FFT Size", {}, 8, 8, 60, 8, 0},
            {I::SizeList, K::DropDownList, "",
             {"256 Points", "512 Points", "1024 Points", "2048 Points", "4096 Points",
              "8192 Points"},
             8, 18, 70, 80, CTL_GROUP},
            {-1, K::StaticLeft, "Window", {}, 8, 36, 60, 8, 0},
            {I::WindowList, K::DropDownList, "",
             {"None", "Hamming", "Hanning", "Triangular", "Blackman", "Blackman-Harris"},
             8, 46, 70, 80, CTL_GROUP},
            {-1, K::StaticLeft, "Level Range", {}, 8, 64, 60, 8, 0},
            {I::RangeList, K::DropDownList, "",
             {"Automatic", "140 dB", "120 dB", "100 dB", "80 dB", "70 dB", "60 dB", "50 dB",
              "40 dB", "30 dB"},
             8, 74, 70, 110, CTL_GROUP},
            {I::DbCheck, K::CheckBox, "Levels in dB", {}, 90, 18, 60, 10, CTL_GROUP},
            {I::LogCheck, K::CheckBox, "Log. Frequency", {}, 90, 32, 64, 10, CTL_GROUP},
            {I::PhaseCheck, K::CheckBox, "Show Phase", {}, 90, 46, 60, 10, CTL_GROUP},
            {-1, K::GroupBox, "Averaging", {}, 86, 62, 70, 48, 0},
            {I::InstRadio, K::RadioButton, "Inst", {}, 92, 72, 56, 10, CTL_GROUP},
            {I::AvgRadio, K::RadioButton, "Avg.", {}, 92, 84, 56, 10, 0},
            {I::PeakRadio, K::RadioButton, "Peak", {}, 92, 96, 56, 10, 0},
            {IDOK, K::DefPushButton, "OK", {}, 160, 8, 30, 14, CTL_GROUP},
            {IDCANCEL, K::PushButton, "Cancel", {}, 160, 26, 30, 14, 0},
            {I::SizeNote, K::StaticLeft, "", {}, 8, 116, 182, 8, 0},
        }};
    return tpl;
}
