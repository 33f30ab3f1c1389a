// SPDX-License-Identifier: GPL-3.0-or-later
// Menus and accelerator tables kept as data, and the Qt menu bar built from them.
#ifndef TRAXIS_PLATFORM_MDIMENU_H
#define TRAXIS_PLATFORM_MDIMENU_H

#include <QKeyCombination>

#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

// One menu entry: a command (id > 0), a separator (id 0, no text) or a pop-up with items.
struct MenuItemData {
    const char *text = nullptr;
    int id = 0;
    bool grayed = false;
    std::vector<MenuItemData> popup;

    bool IsSeparator() const { return !text && popup.empty(); }
    bool IsPopup() const { return !popup.empty(); }
};

struct MenuData {
    int id = 0;
    std::vector<MenuItemData> popups; // the menu bar's pop-ups, left to right
};

struct AccelData {
    QKeyCombination keys;
    int id = 0;
};

struct AccelTable {
    int id = 0;
    std::vector<AccelData> entries;
};

// Property that every QAction built from menu data carries: its command id.
inline constexpr const char *kCommandIdProperty = "traxisCommandId";

// Fills `bar` with the pop-ups of `menu`. Each command becomes a QAction with the command
// id in kCommandIdProperty; text after a tab is shown as the shortcut text only.
void BuildMenuBar(const MenuData &menu, QMenuBar *bar);

// The command id of a menu action, or 0.
int CommandIdOf(const class QAction *action);

#endif
