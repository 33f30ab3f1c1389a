// SPDX-License-Identifier: GPL-3.0-or-later
// Menus 2 (no document open) and 3 (documents open), accelerator table 2, and the ids of
// the program's own commands.
#ifndef TRAXIS_RESOURCES_MENUS_H
#define TRAXIS_RESOURCES_MENUS_H

#include "platform/mdimenu.h"

enum ProgramCommand : int {
    ID_SETUP_CHANNEL1 = 32768,
    ID_SETUP_CHANNEL2 = 32769,
    ID_SETUP_SWEEP = 32770,
    ID_LOG_SAVE = 32771,
    ID_LOG_VIEW = 32772,
    ID_SPECTRUM_SETUP = 32774,
    ID_SPECTRUM_DISPLAY = 32775,
    ID_SETUP_SWEEP_VIEW = 32776, // handled by the scope view
    ID_OPEN_CFG = 32777,
    ID_SAVE_CFG = 32778,
    ID_SAVE_CFG_AS = 32779,
    // Copy Text of the scope and spectrum views: the Copy entry of the Edit menu.
    ID_EDIT_COPY_TEXT = 57634,
    ID_FILE_EXPORT_DATA = 32790,
    ID_PREVIOUS_SWEEP = 32791, // of a recording opened as several sweeps
    ID_NEXT_SWEEP = 32792,
    // 32780, Export Picture, is the framework's (platform/docview.h).
    ID_VIEW_MEASUREMENTS = 32781,
    // The sweep bar's Log and Erase buttons and the channel bar's readout choice, from the
    // menus and the keyboard.
    ID_LOG_TOGGLE = 32782,
    ID_VIEW_ERASE = 32783,
    ID_VIEW_READOUT_CH1 = 32784,
    ID_VIEW_READOUT_CH2 = 32785,
};

enum MenuResourceId : int {
    IDR_MAINFRAME = 2,   // menu and accelerators of the main frame (no document open)
    IDR_TRAXISTYPE = 3,  // menu while documents are open
};

// The menu of resource `id` (2 or 3); an unknown id gives an empty menu.
const MenuData &MenuResource(int id);
// Accelerator table 2.
const AccelTable &AcceleratorResource();

#endif
