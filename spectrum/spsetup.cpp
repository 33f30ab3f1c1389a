// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/spsetup.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/ddx.h"
#include "resources/dlg_spsetup.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/core/wspecvw_plot.h"

namespace I = SpectrumSetupIds;

// Carries the spectrum settings from a plot and its calculator into a dialog and back again.
// RunSpectrumSetup copies them into a SpectrumSetupValues, limits the sizes to what a recorded
// sweep holds, and runs the dialog on that copy. Plot and calculator change only in
// SpectrumSetupApply, which is reached only after OK. The averaging choice present at opening
// travels beside the values, because the apply step needs it to tell a new choice from an old one.
void LimitSizesToSweep(SpectrumSetupValues &values, const CTraxisDoc *doc)
{
    // No document or a live one leaves with these values: all six sizes, and -1 as the mark for no
    // limit.
    values.largestSizeIndex = 5;
    values.heldSamples = -1;
    if (!doc || doc->isLive) {
        return;
    }
    // A count below zero or beyond the buffer's capacity is brought into range before sizes are
    // derived from it.
    const int32_t held = std::clamp<int32_t>(doc->samplesRead[0], 0, doc->BufferCapacity(0));
    int16_t largest = 0;
    // Steps up while the next size still fits whole. With 1000 samples held, 512 fits and 1024
    // does not, so the index ends at 1; below 512 samples it stays 0.
    while (largest < 5 && (256 << (largest + 1)) <= held) {
        ++largest;
    }
    values.largestSizeIndex = largest;
    values.heldSamples = held;
    // An index of 5 with 1000 samples held becomes 1, so OK without touching the list still
    // applies 512 points. An index already within the limit is kept.
    values.sizeIndex = std::min(values.sizeIndex, largest);
}

std::string SizeLimitNote(const SpectrumSetupValues &values)
{
    if (values.heldSamples < 0 || values.largestSizeIndex >= 5) {
        return {};
    }
    return "The sweep holds " + std::to_string(values.heldSamples) + " samples: at most " +
           std::to_string(256 << std::max<int>(values.largestSizeIndex, 0)) + " points.";
}

SpectrumSetupValues SpectrumSetupFill(const SpectrumPlot &plot, const SpectrumCalculator &calc)
{
    SpectrumSetupValues v;
    v.dbChecked = plot.dbScale;
    v.logChecked = plot.logFrequency;
    v.phaseChecked = plot.phaseShown;
    // The list index is the exponent of the point count less 8: exponent 10, 1024 points, is index
    // 2.
    v.sizeIndex = static_cast<int16_t>(plot.exponentSetting - 8);
    v.windowIndex = plot.windowSetting;
    v.rangeChoice = plot.rangeSelection;
    // Any positive mode shows as choice 1 and any negative one as 2, so the exact mode can't be
    // recovered from the choice.
    v.averagingChoice = calc.averagingMode == 0 ? 0 : (calc.averagingMode < 0 ? 2 : 1);
    return v;
}

bool SpectrumSetupApply(SpectrumPlot &plot, SpectrumCalculator &calc,
                        const SpectrumSetupValues &values, int16_t openingChoice)
{
    bool changed = false;
    if (values.dbChecked != plot.dbScale) {
        plot.dbScale = values.dbChecked;
        changed = true;
    }
    if (values.logChecked != plot.logFrequency) {
        plot.logFrequency = values.logChecked;
        changed = true;
    }
    if (values.phaseChecked != plot.phaseShown) {
        plot.phaseShown = values.phaseChecked;
        calc.phaseEnabled = values.phaseChecked;
        changed = true;
    }
    // A list left without a selection keeps the setting it had; a size longer than the
    // document's sweep is never taken.
    if (values.sizeIndex >= 0 && values.sizeIndex <= std::min<int16_t>(values.largestSizeIndex, 5) &&
        values.sizeIndex + 8 != plot.exponentSetting) {
        plot.exponentSetting = static_cast<int16_t>(values.sizeIndex + 8);
        // Half as many bins as points: exponent 10 gives 512 bins for 1024 points.
        plot.binsShown = static_cast<int16_t>(1 << (plot.exponentSetting - 1));
        changed = true;
    }
    if (values.windowIndex >= 0 && values.windowIndex <= 5 &&
        values.windowIndex != plot.windowSetting) {
        plot.windowSetting = values.windowIndex;
        changed = true;
    }
    // Compared with the opening choice rather than the mode: a mode of 4 opens as choice 1 and
    // must not be overwritten by 1 when the user leaves it alone. A new mode does not count as a
    // changed setting, so alone it asks for no layout.
    if (values.averagingChoice != openingChoice && values.averagingChoice >= 0) {
        calc.averagingMode = values.averagingValue;
    }
    if (values.rangeChoice >= 0 && values.rangeChoice <= 9 &&
        values.rangeChoice != plot.rangeSelection) {
        plot.rangeSelection = values.rangeChoice;
        changed = true;
    }
    RequestErase();
    if (changed && CurrentIsLive()) {
        // The length comes from the plot's exponent, not from the dialog's index, which may have
        // been refused above.
        SetSweepLength(SweepLengthForSize(static_cast<int16_t>(plot.exponentSetting - 8)),
                       documentState().liveDocument->sweepSettings);
    }
    return changed;
}

CSpectrumSetupDlg::CSpectrumSetupDlg(QWidget *parent) : CDialog(SpectrumSetupTemplate(), parent) {}

bool CSpectrumSetupDlg::OnInitDialog()
{
    const bool result = CDialog::OnInitDialog();
    if (auto *list = Item<QComboBox>(I::SizeList)) {
        // Only the sizes the sweep holds; the entries keep their indices.
        while (list->count() > values.largestSizeIndex + 1 && list->count() > 1) {
            list->removeItem(list->count() - 1);
        }
        list->setCurrentIndex(values.sizeIndex);
    }
    if (auto *note = Item<QLabel>(I::SizeNote)) {
        note->setText(QString::fromStdString(SizeLimitNote(values)));
    }
    if (auto *list = Item<QComboBox>(I::WindowList)) {
        list->setCurrentIndex(values.windowIndex);
    }
    if (auto *list = Item<QComboBox>(I::RangeList)) {
        list->setCurrentIndex(values.rangeChoice);
    }
    Controls().SetCheckedRadioIndex(I::InstRadio, values.averagingChoice);
    return result;
}

void CSpectrumSetupDlg::DoDataExchange(DataExchange &dx)
{
    // The detour through bool leaves each field exactly 0 or 1.
    auto check = [&dx](int id, int16_t &value) {
        bool on = value != 0;
        DDX_Check(dx, id, on);
        value = on ? 1 : 0;
    };
    check(I::DbCheck, values.dbChecked);
    check(I::LogCheck, values.logChecked);
    check(I::PhaseCheck, values.phaseChecked);
    DDX_Radio(dx, I::InstRadio, values.averagingChoice);
    // The lists are read back on OK as well, so that a choice made with the keyboard on a
    // closed list counts like one made in the dropped part.
    if (dx.SaveAndValidate()) {
        // Only reading is done here; OnInitDialog sets the selections, after it has trimmed the
        // size list.
        DDX_CBIndex(dx, I::SizeList, values.sizeIndex);
        DDX_CBIndex(dx, I::WindowList, values.windowIndex);
        DDX_CBIndex(dx, I::RangeList, values.rangeChoice);
    }
}

void CSpectrumSetupDlg::OnNotify(int id, ControlNotify code)
{
    auto selected = [this](int listId) {
        const auto *list = Item<QComboBox>(listId);
        // A missing control gives -1, as an empty selection does, and SpectrumSetupApply ignores
        // negative indices.
        return static_cast<int16_t>(list ? list->currentIndex() : -1);
    };
    if (code == ControlNotify::CloseUp) {
        switch (id) {
        case I::SizeList: values.sizeIndex = selected(id); break;
        case I::WindowList: values.windowIndex = selected(id); break;
        case I::RangeList: values.rangeChoice = selected(id); break;
        default: break;
        }
        return;
    }
    if (code != ControlNotify::Clicked) {
        return;
    }
    switch (id) {
    case I::DbCheck: values.dbChecked = values.dbChecked ? 0 : 1; break;
    case I::LogCheck: values.logChecked = values.logChecked ? 0 : 1; break;
    case I::PhaseCheck: values.phaseChecked = values.phaseChecked ? 0 : 1; break;
    case I::InstRadio: values.averagingChoice = 0; break;
    case I::AvgRadio: values.averagingChoice = 1; break;
    case I::PeakRadio: values.averagingChoice = 2; break;
    default: break;
    }
}

void CSpectrumSetupDlg::OnOK()
{
    // The controls are read back first, so the mode follows the button checked however it
    // was checked.
    if (!UpdateData(true)) {
        // The dialog stays open when the read-back fails.
        return;
    }
    switch (values.averagingChoice) {
    case 0: values.averagingValue = 0; break;
    case 1: values.averagingValue = 1; break;
    case 2: values.averagingValue = -1; break;
    default: break; // no choice: the mode is left as it is
    }
    EndDialog(IDOK);
}

bool RunSpectrumSetup(SpectrumPlot &plot, SpectrumCalculator &calc, const CTraxisDoc *doc, QWidget *parent)
{
    CSpectrumSetupDlg dialog(parent);
    dialog.values = SpectrumSetupFill(plot, calc);
    // Must follow the fill, which would otherwise overwrite the limits and the lowered index.
    LimitSizesToSweep(dialog.values, doc);
    dialog.openingChoice = dialog.values.averagingChoice;
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    return SpectrumSetupApply(plot, calc, dialog.values, dialog.openingChoice);
}
