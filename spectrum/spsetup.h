// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum setup dialog (FFT size, window, level range, dB or mW, log axis, phase,
// averaging) and the Spectrum Setup command that applies its choices to a spectrum window.
#ifndef TRAXIS_SPECTRUM_SPSETUP_H
#define TRAXIS_SPECTRUM_SPSETUP_H

#include "platform/dlgtemplate.h"

#include <cstdint>
#include <string>

#include "spectrum/core/wspecvw_plot.h"

class CTraxisDoc;
class SpectrumCalculator;
class SpectrumPlot;
class QWidget;

// The dialog's values; averagingChoice 0 Inst, 1 Avg., 2 Peak, -1 none.
struct SpectrumSetupValues {
    int16_t sizeIndex = 0; // 0..5: 256 .. 8192 points
    int16_t windowIndex = 0;
    int16_t rangeChoice = 0;
    int16_t dbChecked = 0;
    int16_t logChecked = 0;
    int16_t phaseChecked = 0;
    int16_t averagingChoice = -1;
    int16_t averagingValue = 0; // the calculator's mode for the choice: 0, 1, -1
    // The sizes offered: 0..largestSizeIndex. A document that is not live offers only the
    // sizes its recorded sweep of heldSamples holds; the live one (heldSamples -1) all six,
    // since its sweep length follows the size.
    int16_t largestSizeIndex = 5;
    int32_t heldSamples = -1;
};


// Limits the sizes of `values` to what `doc` can transform: every size for the live document,
// for any other the sizes its sweep holds whole (the smallest always, zero-padded), with the
// shown size brought within them.
void LimitSizesToSweep(SpectrumSetupValues &values, const CTraxisDoc *doc);
// The text beside the size list that says why larger sizes are not offered; empty when all are.
std::string SizeLimitNote(const SpectrumSetupValues &values);

// Values for a dialog opened on `plot`; the averaging choice follows the calculator's mode.
SpectrumSetupValues SpectrumSetupFill(const SpectrumPlot &plot, const SpectrumCalculator &calc);
// Takes the values after OK: the settings that differ go into the window (and the phase into
// the calculator), a changed averaging choice into the calculator's mode, the display is
// erased before the next sweep, and when a setting changed the live document (if it is the
// current one) gets the sweep length for the size. True when the window must be laid out.
bool SpectrumSetupApply(SpectrumPlot &plot, SpectrumCalculator &calc,
                        const SpectrumSetupValues &values, int16_t openingChoice);

class CSpectrumSetupDlg : public CDialog {
public:
    explicit CSpectrumSetupDlg(QWidget *parent = nullptr);

    SpectrumSetupValues values;
    int16_t openingChoice = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
    void OnOK() override;
    void OnNotify(int id, ControlNotify code) override;
};

// The whole command on a window of `doc`: fill, run modally, apply on OK. True when the
// window must be laid out.
bool RunSpectrumSetup(SpectrumPlot &plot, SpectrumCalculator &calc, const CTraxisDoc *doc, QWidget *parent);

#endif
