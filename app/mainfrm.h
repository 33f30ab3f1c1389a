// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the MDI frame with the channel bar at the top, the sweep bar and the
// status bar (six panes) at the bottom, and the two timers that drive the sweep cycle. It is
// the core's user-interface frame: status panes, bar lists, bar enabling, error reports.
#ifndef TRAXIS_APP_MAINFRM_H
#define TRAXIS_APP_MAINFRM_H

#include <QHash>
#include <QString>

#include <array>

#include "acquisition/ui.h"
#include "platform/dlgtemplate.h"
#include "resources/dlg_bars.h"
#include "platform/mdiframe.h"

class QLabel;
class QTimer;
class QToolBar;
class CMeasurementsWindow;
class CDialogBar;
class CDocTemplate;

// Window ids of the bars and indicator ids of the status panes.
enum FrameIds : int {
    ID_SWEEP_BAR = 61,
    ID_CHANNEL_BAR = 71,
};

class CMainFrame : public CMDIFrameWnd, public UiFrame {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the status bar, both bars and starts the timers. False when the status bar
    // could not be made (the frame then cannot be used).
    bool OnCreate();

    // Timer 1 runs the sweep tick, any other the second tick.
    void OnTimer(int timerId);
    // Runs the first sweep tick at the next turn of the event loop instead of a whole timer
    // period later, and the ticks on from there: the first sweep shows as soon as start-up ends.
    void StartSweepingNow();

    // Spectrum Display opens windows of this template.
    void SetSpectrumTemplate(CDocTemplate *docTemplate) { spectrumTemplate_ = docTemplate; }
    void OnSpectrumDisplay();
    // View > Measurements: shows the measurements window (made at the first use).
    void OnMeasurements();
    CMeasurementsWindow *Measurements() const { return measurements_; }

    bool OnCmdMsg(int id, CCmdUI *ui) override;

    // UiFrame: what the core and the views ask of the frame.
    void SetStatus(int16_t state) override;
    void SetReadoutPane(int16_t index, const std::string &text) override;
    void EnableBars() override;
    void DisableBars() override;
    void RefreshReadouts() override;
    void ReportError(const std::string &message) override;
    void ShowMessage(const std::string &message) override;
    void ShowLogging(bool on) override;
    // The logging pane's text: "Logging" while logging is on, else empty.
    QString LoggingPaneText() const;
    void SweepCycleWoken() override;
    UiList *BarList(BarControl control) override;
    UiTextBox *BarTextBox(BarControl control) override;

    CDialogBar *SweepBar() const { return sweepBar_; }
    CDialogBar *ChannelBar() const { return channelBar_; }
    CDialogBar *BarOf(Bar bar) const;
    // The text pane `pane` (0..5) shows, and how often it was redrawn with a new text.
    QString PaneText(int pane) const;
    int PaneRefreshCount(int pane) const;
    // The remote-control pane, added at the right end of the status bar the first time it
    // is given a text (the program serves remote control); "" while there is none.
    void SetRemotePane(const QString &text);
    QString RemotePaneText() const;
    bool BarsDisabled() const { return barsDisabled_ != 0; }
    QTimer *SweepTimer() const { return timers_[0]; }
    QTimer *SecondTimer() const { return timers_[1]; }

    // The bars' control handlers (what a click or a new selection does).
    void OnSweepBarControl(int id, ControlNotify code);
    // The readout channel (0 CH 1, 1 CH 2), as its radio button on the channel bar sets it.
    void ChooseReadoutChannel(int16_t channel);
    // F6 / Shift+F6: the keyboard focus to the next (step 1) or previous (step -1) of the
    // channel bar, the active window and the sweep bar.
    void MoveFocusToPane(int step);
    void OnChannelBarControl(int id, ControlNotify code);

protected:
    void closeEvent(QCloseEvent *event) override;
    QString GetMessageString(int id) const override;

private:
    void RefreshPane(int pane);
    void SleepOrWakeTimers();
    void ShowPendingPanes();
    void MoveDisplayLoc(int buttonId);
    QToolBar *Dock(CDialogBar *bar, Qt::ToolBarArea area);

    CDialogBar *sweepBar_ = nullptr;
    CDialogBar *channelBar_ = nullptr;
    int16_t readoutChannel_ = 0;

    // Pane texts: pane 1 holds at most 21 characters, panes 2..5 at most 17.
    std::array<QString, 6> paneTexts_;
    std::array<QLabel *, 6> panes_{};
    std::array<int, 6> paneRefreshes_{};
    QLabel *remotePane_ = nullptr;
    int16_t pane1Changed_ = 0;
    bool panesPosted_ = false;
    int16_t lastState_ = -1;
    int16_t barsDisabled_ = 0;
    std::array<QTimer *, 2> timers_{};
    QLabel *loggingPane_ = nullptr;
    std::array<bool, 2> sleeping_{}; // stopped by SleepOrWakeTimers while its tick had no work
    QHash<QString, int> paneWidths_; // pane texts shown so far and the widths they need
    CDocTemplate *spectrumTemplate_ = nullptr;
    CMeasurementsWindow *measurements_ = nullptr;
};

// The one main frame, or null before it exists and after it is gone.
CMainFrame *mainFrame();

#endif
