// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep setup dialog and the Setup > Sweep command.
#ifndef TRAXIS_DIALOGS_SETSWP_H
#define TRAXIS_DIALOGS_SETSWP_H

#include <cstdint>

#include "acquisition/traxidoc.h"
#include "platform/dlgtemplate.h"

class SweepSetupDialog : public CDialog {
public:
    explicit SweepSetupDialog(QWidget *parent = nullptr);

    // The values the dialog edits (eraseEachSweep is the ERASE box): filled by the caller,
    // read back after OK. Until then the lists show no choice.
    SweepSetupValues values{.rateIndex = -1,
                            .sweepLength = 0,
                            .eraseEachSweep = 0,
                            .trigMode = -1,
                            .trigSource = -1,
                            .holdTime = 0};

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
    void OnOK() override;
    void OnNotify(int id, ControlNotify code) override;

private:
    // Moves displayLoc by one of the four Loc buttons and shows it.
    void MoveLocation(int buttonId);
};

// Edits the sweep settings of the current document and applies what changed after OK.
// Nothing happens without a current document.
void OnSweepSetup(QWidget *parent);

// The Auto switch is the user's, kept in the user's settings (not in configuration files):
// read at start-up (on when never set), written when Sweep Setup takes it.
constexpr const char *kAutoTriggerKey = "sweep/autoTrigger";
void LoadAutoTriggerSetting();
void SaveAutoTriggerSetting();

#endif
