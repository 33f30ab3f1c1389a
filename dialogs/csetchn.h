// The channel setup dialog and the Setup > Channel 1 / Channel 2 commands.
#ifndef TRAXIS_DIALOGS_CSETCHN_H
#define TRAXIS_DIALOGS_CSETCHN_H

#include <cstdint>

#include "platform/dlgtemplate.h"

class ChannelSetupDialog : public CDialog {
public:
    explicit ChannelSetupDialog(QWidget *parent = nullptr);

    // The values the dialog edits: filled by the caller, read back after OK.
    int16_t channelNumber = 0; // shown only
    int16_t vertPos = 0;
    float offsetVolts = 0.0f;
    int16_t coupling = -1;
    int16_t channelMode = -1;
    int16_t probeIndex = -1;
    int16_t rangeIndex = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
    void OnOK() override;
    void OnNotify(int id, ControlNotify code) override;
};

// Edits channel `n` (0 or 1) of the current document and applies what changed after OK.
// Nothing happens without a current document.
void OnChannelSetup(int16_t n, QWidget *parent);

#endif
