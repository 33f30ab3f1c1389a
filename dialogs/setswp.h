// The sweep setup dialog and the Setup > Sweep command.
#ifndef TRAXIS_DIALOGS_SETSWP_H
#define TRAXIS_DIALOGS_SETSWP_H

#include <cstdint>

#include "platform/dlgtemplate.h"

class SweepSetupDialog : public CDialog {
public:
    explicit SweepSetupDialog(QWidget *parent = nullptr);

    // The values the dialog edits: filled by the caller, read back after OK.
    int16_t rateIndex = -1;
    int16_t sweepLength = 0;
    int16_t trigLevel = 0;
    float delaySeconds = 0.0f;
    uint16_t holdTime = 0;
    bool erase = false;
    int16_t displayLoc = 0;
    int16_t trigMode = -1;
    int16_t trigSource = -1;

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

#endif
