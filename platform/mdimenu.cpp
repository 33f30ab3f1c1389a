// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mdimenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Turns menu data into Qt menus: BuildMenuBar makes one top-level menu for each pop-up and
// AddItems fills it, calling itself for nested pop-ups. CommandIdOf later reads back the id that
// AddItems stored as a property of the action.
void AddItems(QMenu *menu, const std::vector<MenuItemData> &items)
{
    for (const MenuItemData &item : items) {
        if (item.IsPopup()) {
            QMenu *sub = menu->addMenu(QString::fromUtf8(item.text ? item.text : ""));
            sub->setSeparatorsCollapsible(false);
            AddItems(sub, item.popup);
        } else if (item.IsSeparator()) {
            menu->addSeparator();
        } else {
            // The text is not null here: an entry with neither text nor items was taken as a
            // separator above.
            QAction *a = menu->addAction(QString::fromUtf8(item.text));
            a->setProperty(kCommandIdProperty, item.id);
            if (item.grayed)
                a->setEnabled(false);
        }
    }
}

} // namespace

void BuildMenuBar(const MenuData &menu, QMenuBar *bar)
{
    bar->clear();
    for (const MenuItemData &popup : menu.popups) {
        QMenu *m = bar->addMenu(QString::fromUtf8(popup.text ? popup.text : ""));
        // Every separator of the menu data shows, also two in a row or one at the top.
        m->setSeparatorsCollapsible(false);
        AddItems(m, popup.popup);
    }
}

int CommandIdOf(const QAction *action)
{
    if (!action)
        return 0;
    // Separators and the actions that open a pop-up do not get the property, so they give 0.
    const QVariant v = action->property(kCommandIdProperty);
    return v.isValid() ? v.toInt() : 0;
}
