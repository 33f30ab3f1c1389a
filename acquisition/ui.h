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

// The bar controls the core fills and reads, named for what they show; the window layer knows
// which control of which bar each one is.
enum class BarControl : int16_t {
    SweepRate,  // the sweep rates (list)
    TrigMode,   // Off, Rise, Fall (list)
    TrigSource, // CH 1, CH 2, EXT (list)
    DisplayLoc, // the first division shown (text box)
    Range1,     // the input ranges of CH 1 (list)
    Range2,     // the input ranges of CH 2 (list)
    Coupling1,  // AC, DC of CH 1 (list)
    Coupling2,  // AC, DC of CH 2 (list)
};

// The main frame's services. Every operation has a default that does nothing, so a fake
// overrides only what it observes.
class UiFrame {
public:
    virtual ~UiFrame() = default;

    // Status pane 1: the sweep-cycle state (0..8, see StatusText in swpcycle.h).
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
    // Logging went on or off: the Log button and the logging pane follow.
    virtual void ShowLogging(bool on) { (void)on; }
    // A notice in the message pane ("Waiting for trigger"); "Ready" takes it away.
    virtual void ShowMessage(const std::string &message) { (void)message; }
    // A failure the user must hear of (a log record that could not be written, ...): one line.
    virtual void ReportError(const std::string &message) { (void)message; }
    // The sweep cycle's ticks may have work again (see SweepTickHasWork): a frame that lets
    // its timers sleep while they have none wakes them.
    virtual void SweepCycleWoken() {}

    // Controls of the bars, or nullptr when the bar or control does not exist.
    virtual UiList *BarList(BarControl control)
    {
        (void)control;
        return nullptr;
    }
    virtual UiTextBox *BarTextBox(BarControl control)
    {
        (void)control;
        return nullptr;
    }
};

// The installed frame, or the do-nothing default when none is installed.
UiFrame &uiFrame();
// Installs `frame` (not owned; it must outlive its installation). nullptr restores the default.
void InstallUiFrame(UiFrame *frame);

#endif
