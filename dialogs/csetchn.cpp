#include "dialogs/csetchn.h"

#include "acquisition/traxidoc.h"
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

bool ChannelSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    QtComboList ranges(Item<QComboBox>(I::RangeList));
    FillRangeList(ranges);
    Controls().SetCheckedRadioIndex(I::OffRadio, channelMode);
    Controls().SetCheckedRadioIndex(I::AcRadio, coupling);
    ranges.SetCurSel(rangeIndex);
    QtComboList(Item<QComboBox>(I::ProbeList)).SetCurSel(probeIndex);
    return true;
}

void ChannelSetupDialog::DoDataExchange(DataExchange &dx)
{
    DDX_Text(dx, I::ChannelEdit, channelNumber);
    DDV_MinMaxInt(dx, channelNumber, 1, 22);
    DDX_Text(dx, I::VertPosEdit, vertPos);
    DDV_MinMaxInt(dx, vertPos, -100, 100);
    DDX_Text(dx, I::OffsetEdit, offsetVolts);
    DDV_MinMaxFloat(dx, offsetVolts, -100000.0f, 100000.0f);
    // A group with no button checked (a value outside it) keeps the value it was given.
    KeepWhenNone(dx, coupling, [&](int16_t &v) { DDX_Radio(dx, I::AcRadio, v); });
    KeepWhenNone(dx, channelMode, [&](int16_t &v) { DDX_Radio(dx, I::OffRadio, v); });
}

void ChannelSetupDialog::OnOK()
{
    TakeSelection(Item<QComboBox>(I::RangeList), rangeIndex);
    TakeSelection(Item<QComboBox>(I::ProbeList), probeIndex);
    CDialog::OnOK();
}

void ChannelSetupDialog::OnNotify(int id, ControlNotify code)
{
    if (code != ControlNotify::Clicked)
        return;
    if (id == I::AcRadio || id == I::DcRadio)
        coupling = static_cast<int16_t>(id - I::AcRadio);
    else if (id >= I::OffRadio && id <= I::AddRadio)
        channelMode = static_cast<int16_t>(id - I::OffRadio);
}

void OnChannelSetup(int16_t n, QWidget *parent)
{
    CTraxisDoc *doc = documentState().currentDocument;
    if (!doc || n < 0 || n > 1)
        return;
    const ChannelSetupValues given = ChannelSetupFill(*doc, n);
    ChannelSetupDialog dlg(parent);
    dlg.channelNumber = static_cast<int16_t>(n + 1);
    dlg.vertPos = given.vertPos;
    dlg.offsetVolts = given.offsetVolts;
    dlg.rangeIndex = given.rangeIndex;
    dlg.coupling = given.coupling;
    dlg.channelMode = given.channelMode;
    dlg.probeIndex = given.probeIndex;
    if (dlg.DoModal() != IDOK || documentState().currentDocument != doc)
        return;
    ChannelSetupValues taken = given;
    taken.vertPos = dlg.vertPos;
    taken.offsetVolts = dlg.offsetVolts;
    taken.rangeIndex = dlg.rangeIndex;
    taken.coupling = dlg.coupling;
    taken.channelMode = dlg.channelMode;
    taken.probeIndex = dlg.probeIndex;
    ChannelSetupApply(n, taken);
}
