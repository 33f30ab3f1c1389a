// SPDX-License-Identifier: GPL-3.0-or-later
// The few user-interface services the acquisition core calls: the lists, text box and
// enable state of the two control bars, the status panes and error reports of the main
// frame. The window program installs its implementations; tests install fakes; without
// either, a harmless default does nothing (headless runs install their own frame).
#ifndef TRAXIS_ACQUISITION_UI_H
#define TRAXIS_ACQUISITION_UI_H

#include <cstdint>
#include <string>

// A drop-down list: entries by index, one selection.
class UiList {
public:
    virtual ~UiList() = default;
    virtual void ResetContent() = 0;
    virtual void InsertString(int16_t index, const std::string &text) = 0;
    virtual void SetCurSel(int16_t index) = 0;
    // The selected entry, or -1 when none is selected.
    virtual int16_t GetCurSel() const = 0;
};

// A one-line text box.
class UiTextBox {
public:
    virtual ~UiTextBox() = default;
    virtual void SetText(const std::string &text) = 0;
    virtual std::string GetText() const = 0;
};

// The two control bars of the main frame. Control id 135 exists on both (Erase button on
// the sweep bar, channel 2 range list on the channel bar), so a control is addressed by
// bar and id.
enum class Bar : int16_t { Sweep = 0, Channel = 1 };

// Control ids of the sweep bar.
enum SweepBarId : int16_t {
    IDC_SINGLE_SWEEP = 123,
    IDC_RUN_PAUSE = 124,
    IDC_SWEEP_RATE = 125,
    IDC_TRIG_MODE = 126,
    IDC_TRIG_SOURCE = 127,
    IDC_ERASE = 135,
    IDC_LOC_LEFT = 138,
    IDC_LOC_RIGHT = 139,
    IDC_LOC_BOX = 140,
    IDC_LOC_FAST_RIGHT = 141,
    IDC_LOC_FAST_LEFT = 142,
    IDC_LOG = 145,
};

// Control ids of the channel bar.
enum ChannelBarId : int16_t {
    IDC_COUPLING_1 = 133,
    IDC_RANGE_1 = 134,
    IDC_RANGE_2 = 135,
    IDC_COUPLING_2 = 136,
    IDC_READOUT_CH1 = 143,
    IDC_READOUT_CH2 = 144,
};

// The main frame's services. Every operation has a default that does nothing, so a fake
// overrides only what it observes.
class UiFrame {
public:
    virtual ~UiFrame() = default;

    // Status pane 1: the sweep-cycle state (0..7, see StatusText in swpcycle.h).
    virtual void SetStatus(int16_t state) { (void)state; }
    // Readout panes 0..3 (status panes 2..5).
    virtual void SetReadoutPane(int16_t index, const std::string &text)
    {
        (void)index;
        (void)text;
    }
    virtual void EnableBars() {}
    virtual void DisableBars() {}
    // The focused view redraws its cursor readouts (readout channel changed).
    virtual void RefreshReadouts() {}
    // A failure the user must hear of (a log record that could not be written, ...): one line.
    virtual void ReportError(const std::string &message) { (void)message; }

    // Controls of the bars, or nullptr when the bar or control does not exist.
    virtual UiList *BarList(Bar bar, int16_t id)
    {
        (void)bar;
        (void)id;
        return nullptr;
    }
    virtual UiTextBox *BarTextBox(Bar bar, int16_t id)
    {
        (void)bar;
        (void)id;
        return nullptr;
    }
    virtual void EnableBarControl(Bar bar, int16_t id, bool enable)
    {
        (void)bar;
        (void)id;
        (void)enable;
    }
};

// The installed frame, or the do-nothing default when none is installed.
UiFrame &uiFrame();
// Installs `frame` (not owned; it must outlive its installation). nullptr restores the default.
void InstallUiFrame(UiFrame *frame);

#endif
