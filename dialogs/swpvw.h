// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep view dialog: the horizontal expansion of a scope window.
#ifndef TRAXIS_DIALOGS_SWPVW_H
#define TRAXIS_DIALOGS_SWPVW_H

#include <cstdint>

#include "platform/dlgtemplate.h"

class SweepViewDialog : public CDialog {
public:
    explicit SweepViewDialog(QWidget *parent = nullptr);

    int16_t expansion = 1;      // the expansion chosen so far; read after OK
    int16_t expansionIndex = 0; // entry selected when the dialog opens

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnNotify(int id, ControlNotify code) override;

private:
    void TakeSelectedExpansion();

    int openedIndex_ = 0;       // the entry shown on opening
    bool listTouched_ = false;  // the user chose in the list (dropped or with the keys)
};

// The list entry of an expansion (1 -> 0, 2 -> 1, 5 -> 2, ... 100 -> 6); 0 for any other.
int16_t ExpansionIndexOf(int16_t expansion);
// The expansion of list entry `index`, or 1 outside the list.
int16_t ExpansionOfIndex(int index);

// Runs the dialog for a view shown at `expansion` and returns the expansion the view takes:
// the chosen one after OK, else `expansion` unchanged. The view redraws itself afterwards.
int16_t OnSweepView(int16_t expansion, QWidget *parent);

#endif
