// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/menus.h"

#include "platform/docview.h"

namespace {

// Defines the program's menus and its keyboard shortcuts as constant tables. Small helpers build
// the menu entries, MenuResource picks a menu by id, and AcceleratorResource returns the single
// key table that covers both menus. Menu entries and keys meet only in the command id they carry.
// The tables are built on first use, and callers get references that stay valid while the program
// runs.
constexpr int kSweepViewCommand = 32776; // handled by the scope view

MenuItemData Item(const char *text, int id) { return MenuItemData{text, id, false, {}}; }
MenuItemData Grayed(const char *text, int id) { return MenuItemData{text, id, true, {}}; }
// A separator is an entry with nothing set, so it is told from an item by its default members
// alone.
MenuItemData Separator() { return MenuItemData{}; }
// Takes the items by value and moves them into the entry, so a nested menu is built from the
// inside out. The popup itself gets id 0, as the commands belong to its items.
MenuItemData Popup(const char *text, std::vector<MenuItemData> items)
{
    return MenuItemData{text, 0, false, std::move(items)};
}

// Called once for each of the two menus, so both hold their own copy of the same entries.
MenuItemData HelpPopup()
{
    return Popup("&Help", {Item("Help Index", ID_HELP_INDEX), Item("&About TRAXIS...", ID_APP_ABOUT)});
}

} // namespace

const MenuData &MenuResource(int id)
{
    static const MenuData noDocument{
        IDR_MAINFRAME,
        {
            Popup("&File", {Item("&New\tCtrl+N", ID_FILE_NEW), Item("&Open...\tCtrl+O", ID_FILE_OPEN),
                            Separator(), Item("P&rint Setup...", ID_FILE_PRINT_SETUP), Separator(),
                            Grayed("Recent File", ID_FILE_MRU_FILE1), Separator(),
                            Item("E&xit", ID_APP_EXIT)}),
            Popup("&View", {Item("&Toolbar", ID_VIEW_TOOLBAR), Item("&Status Bar", ID_VIEW_STATUS_BAR)}),
            HelpPopup(),
        }};
    // In the texts, & marks the mnemonic letter and the part after the tab shows the shortcut. The
    // key itself is paired with the command in AcceleratorResource: Ctrl+L stands there with
    // ID_LOG_TOGGLE, so a new key for it has to be entered in both places.
    static const MenuData documents{
        IDR_TRAXISTYPE,
        {
            Popup("&File", {Item("&New\tCtrl+N", ID_FILE_NEW), Item("&Close", ID_FILE_CLOSE), Separator(),
                            Item("&Open CFG ...\tCtrl+O", ID_OPEN_CFG),
                            Item("&Save CFG\tCtrl+S", ID_SAVE_CFG),
                            Item("Save  CFG &As...", ID_SAVE_CFG_AS), Separator(),
                            Item("&Print...\tCtrl+P", ID_FILE_PRINT),
                            Item("&Export Picture...", ID_FILE_EXPORT_PICTURE),
                            Item("Export &Data...", ID_FILE_EXPORT_DATA),
                            Item("P&rint Setup...", ID_FILE_PRINT_SETUP), Separator(), Separator(),
                            Item("E&xit", ID_APP_EXIT)}),
            Popup("&Edit", {Item("&Copy Text", ID_EDIT_COPY)}),
            Popup("&View", {Separator(), Item("&Status Bar", ID_VIEW_STATUS_BAR),
                            Item("&Measurements", ID_VIEW_MEASUREMENTS), Separator(),
                            Item("&Erase Traces\tCtrl+E", ID_VIEW_ERASE),
                            Item("Readouts of CH &1\tCtrl+1", ID_VIEW_READOUT_CH1),
                            Item("Readouts of CH &2\tCtrl+2", ID_VIEW_READOUT_CH2)}),
            Popup("Se&tup", {Item("Sweep", ID_SETUP_SWEEP), Item("Sweep View", kSweepViewCommand),
                             Separator(), Item("Channel 1", ID_SETUP_CHANNEL1),
                             Item("Channel 2", ID_SETUP_CHANNEL2)}),
            Popup("&Log", {Item("Save", ID_LOG_SAVE), Item("View", ID_LOG_VIEW),
                           Item("&Logging\tCtrl+L", ID_LOG_TOGGLE), Separator(),
                           Item("&Previous Sweep\tPgUp", ID_PREVIOUS_SWEEP),
                           Item("&Next Sweep\tPgDn", ID_NEXT_SWEEP)}),
            Popup("&Spectrum", {Item("&Display", ID_SPECTRUM_DISPLAY), Item("Se&tup", ID_SPECTRUM_SETUP)}),
            Popup("&Window", {Item("&New Window", ID_WINDOW_NEW), Item("&Cascade", ID_WINDOW_CASCADE),
                              Item("&Tile", ID_WINDOW_TILE_HORZ),
                              Item("&Arrange Icons", ID_WINDOW_ARRANGE)}),
            HelpPopup(),
        }};
    // Returned for an unknown id, so that the function always has an object to refer to and
    // callers need no null check.
    static const MenuData empty{};
    switch (id) {
    case IDR_MAINFRAME:
        return noDocument;
    case IDR_TRAXISTYPE:
        return documents;
    default:
        return empty;
    }
}

const AccelTable &AcceleratorResource()
{
    // A command may have several keys: Ctrl+Z and Alt+Backspace both send ID_EDIT_UNDO. A key
    // combination should appear once only, since it can't stand for two commands. Keys without a
    // modifier are wrapped in QKeyCombination, the type that a modifier | key expression yields in
    // Qt 6.
    static const AccelTable table{
        IDR_MAINFRAME,
        {
            {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
            {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
            {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
            {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
            {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
            {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
            {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
            {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
            {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
            {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
            {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
            {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
            {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
            {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
            {QKeyCombination(Qt::Key_F1), ID_HELP_INDEX}, // the manual, as on any desktop
            {QKeyCombination(Qt::Key_PageUp), ID_PREVIOUS_SWEEP},
            {QKeyCombination(Qt::Key_PageDown), ID_NEXT_SWEEP},
            {Qt::CTRL | Qt::Key_L, ID_LOG_TOGGLE},
            {Qt::CTRL | Qt::Key_E, ID_VIEW_ERASE},
            {Qt::CTRL | Qt::Key_1, ID_VIEW_READOUT_CH1},
            {Qt::CTRL | Qt::Key_2, ID_VIEW_READOUT_CH2},
        }};
    return table;
}
