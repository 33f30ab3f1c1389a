// SPDX-License-Identifier: GPL-3.0-or-later
// The channel setup dialog and the Setup > Channel 1 / Channel 2 commands.
#ifndef TRAXIS_DIALOGS_CSETCHN_H
#define TRAXIS_DIALOGS_CSETCHN_H

#include <cstdint>

#include "acquisition/traxidoc.h"
#include "platform/dlgtemplate.h"

class ChannelSetupDialog : public CDialog {
public:
    explicit ChannelSetupDialog(QWidget *parent = nullptr);

    // The values the dialog edits: filled by the caller, read back after OK. Until then the
    // radio groups and lists show no choice.
    int16_t channelNumber = 0; // shown only
    ChannelSetupValues values{
        .rangeIndex = -1, .coupling = -1, .channelMode = -1, .probeIndex = -1};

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
