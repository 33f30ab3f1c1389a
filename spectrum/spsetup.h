// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum setup dialog (FFT size, window, level range, dB or mW, log axis, phase,
// averaging) and the Spectrum Setup command that applies its choices to a spectrum window.
#ifndef TRAXIS_SPECTRUM_SPSETUP_H
#define TRAXIS_SPECTRUM_SPSETUP_H

#include "platform/dlgtemplate.h"

#include <cstdint>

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
};

// Sweep length the live document gets for FFT size index 0..5.
int16_t SweepLengthForSize(int16_t sizeIndex);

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

// The whole command: fill, run modally, apply on OK. True when the window must be laid out.
bool RunSpectrumSetup(SpectrumPlot &plot, SpectrumCalculator &calc, QWidget *parent);

#endif
