// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the setup dialogs share for reading lists and radio groups back.
#ifndef TRAXIS_DIALOGS_LISTSEL_H
#define TRAXIS_DIALOGS_LISTSEL_H

#include <QComboBox>

#include <cstdint>

#include "platform/ddx.h"

// `value` takes the list's selected entry; with none selected it keeps what it holds, so an
// empty list never hands out -1 as a setting.
inline void TakeSelection(const QComboBox *list, int16_t &value)
{
    if (list && list->currentIndex() >= 0)
        value = static_cast<int16_t>(list->currentIndex());
}

// Runs `exchange` on a copy of `value` and, when saving, keeps `value` if the exchange found
// nothing selected (-1).
template <class Exchange> void KeepWhenNone(DataExchange &dx, int16_t &value, Exchange exchange)
{
    int16_t v = value;
    exchange(v);
    if (!dx.SaveAndValidate() || v >= 0)
        value = v;
}

#endif
