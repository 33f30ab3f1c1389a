// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/csetchn.h"

#include "acquisition/vorlan.h"
#include "dialogs/listsel.h"
#include "platform/ddx.h"
#include "platform/uiadapters.h"
#include "resources/dlg_csetchn.h"

#include <QComboBox>

namespace I = ChannelSetupIds;

ChannelSetupDialog::ChannelSetupDialog(QWidget *parent) : CDialog(ChannelSetupTemplate(), parent)
{
}

// The range list is filled before its entry is selected, because an index can only select an entry
// that is already there. The lists are set here and read back in OnOK, while DoDataExchange
// carries the edit fields and the radio groups.
bool ChannelSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    QtComboList ranges(Item<QComboBox>(I::RangeList));
    FillRangeList(ranges);
    Controls().SetCheckedRadioIndex(I::OffRadio, values.channelMode);
    Controls().SetCheckedRadioIndex(I::AcRadio, values.coupling);
    ranges.SetCurSel(values.rangeIndex);
    QtComboList(Item<QComboBox>(I::ProbeList)).SetCurSel(values.probeIndex);
    return true;
}

void ChannelSetupDialog::DoDataExchange(DataExchange &dx)
{
    DDX_TextInRange(dx, I::ChannelEdit, channelNumber, 1, 22);
    DDX_TextInRange(dx, I::VertPosEdit, values.vertPos, -100, 100);
    DDX_Text(dx, I::OffsetEdit, values.offsetVolts);
    // The limits apply to the offset the line above has just transferred, so the two calls stay in
    // this order.
    DDV_MinMaxFloat(dx, values.offsetVolts, -100000.0f, 100000.0f);
    // A group with no button checked (a value outside it) keeps the value it was given.
    KeepWhenNone(dx, values.coupling, [&](int16_t &v) { DDX_Radio(dx, I::AcRadio, v); });
    KeepWhenNone(dx, values.channelMode, [&](int16_t &v) { DDX_Radio(dx, I::OffRadio, v); });
}

void ChannelSetupDialog::OnOK()
{
    // DoDataExchange does not cover the lists, so their selections are taken here, before the base
    // class handles OK. OnChannelSetup uses the values only when DoModal returns IDOK.
    TakeSelection(Item<QComboBox>(I::RangeList), values.rangeIndex);
    TakeSelection(Item<QComboBox>(I::ProbeList), values.probeIndex);
    CDialog::OnOK();
}

void ChannelSetupDialog::OnNotify(int id, ControlNotify code)
{
    if (code != ControlNotify::Clicked)
        return;
    // The setting is the button's distance from the first of its group, so the ids of each group
    // must stay consecutive and in the order of the setting's values.
    if (id == I::AcRadio || id == I::DcRadio)
        values.coupling = static_cast<int16_t>(id - I::AcRadio);
    else if (id >= I::OffRadio && id <= I::AddRadio)
        values.channelMode = static_cast<int16_t>(id - I::OffRadio);
}

void OnChannelSetup(int16_t n, QWidget *parent)
{
    CTraxisDoc *doc = documentState().currentDocument;
    // Channels count from 0 here but are shown from 1, so n = 1 appears as channel 2.
    if (!doc || n < 0 || n > 1)
        return;
    ChannelSetupDialog dlg(parent);
    dlg.channelNumber = static_cast<int16_t>(n + 1);
    dlg.values = ChannelSetupFill(*doc, n);
    // The document cannot go while the dialog is modal; the focus could still move.
    if (dlg.DoModal() == IDOK && documentState().currentDocument == doc)
        ChannelSetupApply(n, dlg.values);
}
