// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/setswp.h"

#include "acquisition/swpcycle.h"
#include "acquisition/vorlan.h"
#include "dialogs/listsel.h"
#include "platform/ddx.h"
#include "platform/uiadapters.h"
#include "resources/dlg_setswp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

namespace I = SweepSetupIds;

namespace {

// Divisions per sweep length, as the Loc buttons count them.
constexpr int kSamplesPerDivision = 50;
// A sweep of 2000 samples has 2000 / 50 = 40 divisions, so the last start that still fills the ten
// shown is 30.
constexpr int kDivisionsShown = 10;

} // namespace

SweepSetupDialog::SweepSetupDialog(QWidget *parent) : CDialog(SweepSetupTemplate(), parent) {}

bool SweepSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    QtComboList rates(Item<QComboBox>(I::RateList));
    FillRateList(rates);
    rates.SetCurSel(values.rateIndex);
    QtComboList(Item<QComboBox>(I::TrigModeList)).SetCurSel(values.trigMode);
    QtComboList(Item<QComboBox>(I::TrigSourceList)).SetCurSel(values.trigSource);
    return true;
}

// The sweep length is exchanged before the delay because the delay's lower limit is computed from
// it. That limit also depends on values.rateIndex, which is not exchanged here but taken from the
// list in OnOK.
void SweepSetupDialog::DoDataExchange(DataExchange &dx)
{
    SweepSetupValues &v = values;
    DDX_TextInRange(dx, I::LengthEdit, v.sweepLength, 500, 32767);
    DDX_TextInRange(dx, I::TrigLevelEdit, v.trigLevel, -100, 100);
    DDX_Text(dx, I::DelayEdit, v.delaySeconds);
    // Before the trigger down to the sweep's duration, on a build that can capture there;
    // the message names the range this build can do.
    DDV_MinMaxFloat(dx, v.delaySeconds, MinSweepDelaySeconds(v.sweepLength, RateIntervalNs(v.rateIndex)),
                    13.1f);
    DDX_TextInRange(dx, I::HoldEdit, v.holdTime, 0, 65530);
    DDX_Check(dx, I::EraseCheck, v.eraseEachSweep);
    DDX_Check(dx, I::AutoCheck, v.autoTrigger);
    // Typed locations may be negative or lie beyond the sweep's last start; the Loc buttons keep
    // narrower limits of their own.
    DDX_TextInRange(dx, I::LocEdit, v.displayLoc, -320, 320);
}

void SweepSetupDialog::OnOK()
{
    // The rate has to be taken before the base class handles OK, so that a delay check made from
    // there uses the newly selected rate and not the one the dialog opened with.
    TakeSelection(Item<QComboBox>(I::RateList), values.rateIndex);
    TakeSelection(Item<QComboBox>(I::TrigModeList), values.trigMode);
    TakeSelection(Item<QComboBox>(I::TrigSourceList), values.trigSource);
    CDialog::OnOK();
}

void SweepSetupDialog::OnNotify(int id, ControlNotify code)
{
    if (code != ControlNotify::Clicked)
        return;
    switch (id) {
    // These two act at the click, without waiting for OK, and nothing from the dialog's fields is
    // passed to them.
    case I::SingleSweepButton: SingleSweep(); break;
    case I::RunPauseButton: RunPause(); break;
    case I::LocLeft:
    case I::LocRight:
    case I::LocFastLeft:
    case I::LocFastRight: MoveLocation(id); break;
    default: break;
    }
}

// Steps values.displayLoc by 1 or 10 and writes the result to the edit box. A fast step that would
// pass a limit is not shortened but left out: with a last start of 30, 19 goes to 29 while 20
// stays, and to the left 10 goes to 0 while 9 stays.
void SweepSetupDialog::MoveLocation(int buttonId)
{
    // The upper limits follow the sweep length the document holds, not the one being edited.
    const CTraxisDoc *doc = documentState().currentDocument;
    const int divisions = doc ? doc->sweepSettings.sweepLength / kSamplesPerDivision : 0;
    const int lastStart = divisions - kDivisionsShown;
    int16_t &displayLoc = values.displayLoc;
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
        // Without a document lastStart is -10, which a typed location of -20 would still be below,
        // so the document is tested as well.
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
    SweepSetupDialog dlg(parent);
    dlg.values = SweepSetupFill(*doc);
    // The document cannot go while the dialog is modal; the focus could still move.
    if (dlg.DoModal() == IDOK && documentState().currentDocument == doc) {
        SweepSetupApply(dlg.values);
        // Stores what sweepCycle() holds rather than dlg.values, so it has to follow the apply.
        SaveAutoTriggerSetting();
    }
}

void LoadAutoTriggerSetting()
{
    // A default-constructed QSettings finds its store through the application's organization and
    // name, so those must be set before this runs.
    sweepCycle().autoTrigger = QSettings().value(QString::fromLatin1(kAutoTriggerKey), true).toBool() ? 1 : 0;
}

void SaveAutoTriggerSetting()
{
    QSettings().setValue(QString::fromLatin1(kAutoTriggerKey), sweepCycle().autoTrigger != 0);
}
