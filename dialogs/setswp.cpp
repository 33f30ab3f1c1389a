#include "dialogs/setswp.h"

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "dialogs/listsel.h"
#include "platform/ddx.h"
#include "platform/uiadapters.h"
#include "resources/dlg_setswp.h"

#include <QComboBox>
#include <QLineEdit>

namespace I = SweepSetupIds;

namespace {

// Divisions per sweep length, as the Loc buttons count them.
constexpr int kSamplesPerDivision = 50;
constexpr int kDivisionsShown = 10;

} // namespace

SweepSetupDialog::SweepSetupDialog(QWidget *parent) : CDialog(SweepSetupTemplate(), parent) {}

bool SweepSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    QtComboList rates(Item<QComboBox>(I::RateList));
    FillRateList(rates);
    rates.SetCurSel(rateIndex);
    QtComboList(Item<QComboBox>(I::TrigModeList)).SetCurSel(trigMode);
    QtComboList(Item<QComboBox>(I::TrigSourceList)).SetCurSel(trigSource);
    return true;
}

void SweepSetupDialog::DoDataExchange(DataExchange &dx)
{
    DDX_Text(dx, I::LengthEdit, sweepLength);
    DDV_MinMaxInt(dx, sweepLength, 500, 32767);
    DDX_Text(dx, I::TrigLevelEdit, trigLevel);
    DDV_MinMaxInt(dx, trigLevel, -100, 100);
    DDX_Text(dx, I::DelayEdit, delaySeconds);
    DDV_MinMaxFloat(dx, delaySeconds, 0.0f, 13.1f);
    DDX_Text(dx, I::HoldEdit, holdTime);
    DDV_MinMaxUInt(dx, holdTime, 0, 65530);
    DDX_Check(dx, I::EraseCheck, erase);
    DDX_Text(dx, I::LocEdit, displayLoc);
    DDV_MinMaxInt(dx, displayLoc, -320, 320);
}

void SweepSetupDialog::OnOK()
{
    TakeSelection(Item<QComboBox>(I::RateList), rateIndex);
    TakeSelection(Item<QComboBox>(I::TrigModeList), trigMode);
    TakeSelection(Item<QComboBox>(I::TrigSourceList), trigSource);
    CDialog::OnOK();
}

void SweepSetupDialog::OnNotify(int id, ControlNotify code)
{
    if (code != ControlNotify::Clicked)
        return;
    switch (id) {
    case I::SingleSweepButton: SingleSweep(); break;
    case I::RunPauseButton: RunPause(); break;
    case I::LocLeft:
    case I::LocRight:
    case I::LocFastLeft:
    case I::LocFastRight: MoveLocation(id); break;
    default: break;
    }
}

void SweepSetupDialog::MoveLocation(int buttonId)
{
    // The upper limits follow the sweep length the document holds, not the one being edited.
    const CTraxisDoc *doc = documentState().currentDocument;
    const int divisions = doc ? doc->sweepSettings.sweepLength / kSamplesPerDivision : 0;
    const int lastStart = divisions - kDivisionsShown;
    switch (buttonId) {
    case I::LocLeft:
        if (displayLoc > 0)
            displayLoc -= 1;
        break;
    case I::LocFastLeft:
        if (displayLoc > 9)
            displayLoc -= 10;
        break;
    case I::LocRight:
        if (doc && displayLoc < lastStart)
            displayLoc += 1;
        break;
    case I::LocFastRight:
        if (doc && displayLoc < lastStart - 10)
            displayLoc += 10;
        break;
    default: return;
    }
    if (auto *box = Item<QLineEdit>(I::LocEdit))
        box->setText(QString::number(displayLoc));
}

void OnSweepSetup(QWidget *parent)
{
    CTraxisDoc *doc = documentState().currentDocument;
    if (!doc)
        return;
    const SweepSetupValues given = SweepSetupFill(*doc);
    SweepSetupDialog dlg(parent);
    dlg.rateIndex = given.rateIndex;
    dlg.sweepLength = given.sweepLength;
    dlg.erase = given.eraseEachSweep != 0;
    dlg.trigMode = given.trigMode;
    dlg.trigSource = given.trigSource;
    dlg.trigLevel = given.trigLevel;
    dlg.holdTime = given.holdTime;
    dlg.displayLoc = given.displayLoc;
    dlg.delaySeconds = given.delaySeconds;
    if (dlg.DoModal() != IDOK || documentState().currentDocument != doc)
        return;
    SweepSetupValues taken = given;
    taken.rateIndex = dlg.rateIndex;
    taken.sweepLength = dlg.sweepLength;
    taken.eraseEachSweep = dlg.erase ? 1 : 0;
    taken.trigMode = dlg.trigMode;
    taken.trigSource = dlg.trigSource;
    taken.trigLevel = dlg.trigLevel;
    taken.holdTime = dlg.holdTime;
    taken.displayLoc = dlg.displayLoc;
    taken.delaySeconds = dlg.delaySeconds;
    SweepSetupApply(taken);
}
