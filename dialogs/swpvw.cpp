// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/swpvw.h"

#include "resources/dlg_swpvw.h"

#include <QComboBox>

#include <array>

namespace {

// The position in this table is the list entry, so its order must match the entries of the
// expansion list in the dialog template.
constexpr std::array<int16_t, 7> kExpansions = {1, 2, 5, 10, 20, 50, 100};

} // namespace

// An expansion outside the table, such as 3, gives entry 0, the same as 1 does. OnOK therefore
// cannot rely on the entry alone to tell what the dialog was given.
int16_t ExpansionIndexOf(int16_t expansion)
{
    for (size_t i = 0; i < kExpansions.size(); ++i)
        if (kExpansions[i] == expansion)
            return static_cast<int16_t>(i);
    return 0;
}

int16_t ExpansionOfIndex(int index)
{
    return index >= 0 && index < static_cast<int>(kExpansions.size()) ? kExpansions[index] : 1;
}

SweepViewDialog::SweepViewDialog(QWidget *parent) : CDialog(SweepViewTemplate(), parent) {}

bool SweepViewDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    listTouched_ = false;
    // The index is checked before use, and the entry shown is remembered so that OnOK can tell
    // whether the selection has moved.
    openedIndex_ = expansionIndex >= 0 && expansionIndex < static_cast<int>(kExpansions.size())
                       ? expansionIndex
                       : 0;
    if (auto *list = Item<QComboBox>(SweepViewIds::ExpansionList))
        list->setCurrentIndex(openedIndex_);
    return true;
}

void SweepViewDialog::TakeSelectedExpansion()
{
    const auto *list = Item<QComboBox>(SweepViewIds::ExpansionList);
    // A missing list counts as index -1, which gives an expansion of 1.
    expansion = ExpansionOfIndex(list ? list->currentIndex() : -1);
}

void SweepViewDialog::OnNotify(int id, ControlNotify code)
{
    if (id != SweepViewIds::ExpansionList)
        return;
    // Dropping the list and closing it on the same entry also counts as a choice: a given
    // expansion of 3, shown as entry 0, then becomes 1.
    if (code == ControlNotify::SelChange || code == ControlNotify::CloseUp)
        listTouched_ = true;
    if (code == ControlNotify::CloseUp)
        TakeSelectedExpansion();
}

void SweepViewDialog::OnOK()
{
    // A choice made with the keyboard while the list stayed closed counts as well, so OK
    // gives the entry shown; an untouched list keeps the expansion the dialog was given.
    const auto *list = Item<QComboBox>(SweepViewIds::ExpansionList);
    if (list && (listTouched_ || list->currentIndex() != openedIndex_))
        TakeSelectedExpansion();
    CDialog::OnOK();
}

int16_t OnSweepView(int16_t expansion, QWidget *parent)
{
    SweepViewDialog dlg(parent);
    dlg.expansion = expansion;
    dlg.expansionIndex = ExpansionIndexOf(expansion);
    // After Cancel the caller's own value is returned, even if closing the list had already
    // changed dlg.expansion.
    return dlg.DoModal() == IDOK ? dlg.expansion : expansion;
}
