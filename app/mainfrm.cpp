// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainfrm.h"
#include "app/statuspane.h"
#include "app/measwin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "app/bars.h"
#include "files/recorded.h"
#include "platform/mdichild.h"
#include "platform/msgbox.h"
#include "resources/dlg_bars.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "scope/traxivw.h"

namespace {

// Returns a reference to the static pointer, so that the same accessor serves for reading it and
// for setting it in the constructor and destructor.
CMainFrame *&TheMainFrame()
{
    static CMainFrame *frame = nullptr;
    return frame;
}

constexpr int kPane1Chars = 21;    // 22 with the terminating zero of the original buffers
constexpr int kReadoutChars = 17;  // 18 likewise
constexpr int kSweepTimerMs = 55;
constexpr int kSecondTimerMs = 1000;

// The width of a status pane that shows `text` whole, inside its sunken frame.
int PaneWidth(const QLabel *label, const QString &text)
{
    return label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() + 6;
}

// The sizing texts of panes 1..5 (string ids).
constexpr int kPaneSizingIds[6] = {0, IDS_PANE_STATE, IDS_PANE_X1, IDS_PANE_Y1, IDS_PANE_X2, IDS_PANE_Y2};

// Controls that act on the live document only; EnableBars disables them for the others.
constexpr int16_t kLiveSweepControls[] = {IDC_SINGLE_SWEEP, IDC_RUN_PAUSE, IDC_SWEEP_RATE, IDC_TRIG_MODE,
                                          IDC_TRIG_SOURCE,  IDC_ERASE,     IDC_LOG};
constexpr int16_t kLiveChannelControls[] = {IDC_COUPLING_1, IDC_RANGE_1, IDC_RANGE_2, IDC_COUPLING_2};

CTraxisDoc *Current() { return documentState().currentDocument; }

// Not the same question as Current(): a document can be current without being the live one, and
// EnableBars then disables the live controls.
bool HaveLive() { return documentState().liveDocument != nullptr; }

// Gives -1 when the bar or its list is missing; the callers treat a negative index as nothing
// chosen and leave the settings alone.
int16_t SelectedIndex(CDialogBar *bar, int id)
{
    UiList *list = bar ? bar->List(id) : nullptr;
    return list ? list->GetCurSel() : int16_t(-1);
}

} // namespace

CMainFrame *mainFrame() { return TheMainFrame(); }

CMainFrame::CMainFrame()
{
    // Registered here rather than in OnCreate, so that mainFrame() and the core's error reports
    // find the frame while the window is still being built.
    TheMainFrame() = this;
    InstallUiFrame(this);
}

CMainFrame::~CMainFrame()
{
    for (QTimer *t : timers_)
        if (t)
            t->stop();
    // Both registrations are withdrawn only if they still point to this frame, so one made later
    // by another frame stays in place.
    if (&uiFrame() == this)
        InstallUiFrame(nullptr);
    if (TheMainFrame() == this)
        TheMainFrame() = nullptr;
}

bool CMainFrame::OnCreate()
{
    QStatusBar *status = statusBar();
    if (!status) {
        qDebug().noquote() << "Failed to create status bar";
        return false;
    }
    status->setObjectName(QStringLiteral("statusBar%1").arg(int(AFX_IDW_STATUS_BAR)));
    const QFontMetrics fm(status->font());
    for (int pane = 0; pane < 6; ++pane) {
        auto *label = new StatusPane(status);
        label->setObjectName(QStringLiteral("pane%1").arg(pane));
        if (pane == 0) {
            paneTexts_[0] = LoadStringResource(AFX_IDS_IDLEMESSAGE);
            label->setText(paneTexts_[0]);
            status->addWidget(label, 1);
        } else {
            // Of fixed size, so that a new text repaints the pane alone: a label whose size
            // may change makes the whole status bar lay itself out again at every text.
            const QString sizing = LoadStringResource(kPaneSizingIds[pane]);
            label->setFixedSize(PaneWidth(label, sizing), label->sizeHint().height());
            status->addPermanentWidget(label);
        }
        panes_[pane] = label;
    }

    // Whether logging is on, left of the sweep state: it goes on writing files unattended.
    loggingPane_ = new QLabel(status);
    loggingPane_->setTextFormat(Qt::PlainText);
    loggingPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    loggingPane_->setObjectName(QStringLiteral("loggingPane"));
    loggingPane_->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Logging")) + 2 * loggingPane_->frameWidth() + 6);
    status->insertPermanentWidget(1, loggingPane_);

    // The bars: a failure here goes unreported; the controls are then simply missing.
    sweepBar_ = new CDialogBar(SweepBarTemplate(), ID_SWEEP_BAR, this);
    channelBar_ = new CDialogBar(ChannelBarTemplate(), ID_CHANNEL_BAR, this);
    sweepBar_->SetNotifyHandler([this](int id, ControlNotify code) { OnSweepBarControl(id, code); });
    channelBar_->SetNotifyHandler([this](int id, ControlNotify code) { OnChannelBarControl(id, code); });
    Dock(channelBar_, Qt::TopToolBarArea);
    Dock(sweepBar_, Qt::BottomToolBarArea);

    if (UiTextBox *box = sweepBar_->TextBox(IDC_LOC_BOX))
        box->SetText("0");
    if (channelBar_->Control(IDC_READOUT_CH1))
        channelBar_->Controls().CheckRadioButton(IDC_READOUT_CH1);
    // The Log button stays down while logging is on.
    if (auto *log = qobject_cast<QAbstractButton *>(sweepBar_->Control(IDC_LOG)))
        log->setCheckable(true);
    ShowLogging(sweepCycle().loggingOn != 0);

    for (int i = 0; i < 2; ++i) {
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        const int id = i + 1;
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        timer->start(i == 0 ? kSweepTimerMs : kSecondTimerMs);
        timers_[static_cast<size_t>(i)] = timer;
    }
    return true;
}

QToolBar *CMainFrame::Dock(CDialogBar *bar, Qt::ToolBarArea area)
{
    auto *dock = new QToolBar(this);
    dock->setObjectName(QStringLiteral("dock%1").arg(bar->WindowId()));
    dock->setMovable(false);
    dock->setFloatable(false);
    // PreventContextMenu also keeps the right click from reaching the main window, whose own popup
    // menu offers to hide toolbars.
    dock->setContextMenuPolicy(Qt::PreventContextMenu);
    dock->toggleViewAction()->setVisible(false);
    dock->addWidget(bar);
    addToolBar(area, dock);
    return dock;
}

void CMainFrame::OnTimer(int timerId)
{
    if (timerId == 1)
        OnSweepTick();
    else
        OnSecondTick();
    SleepOrWakeTimers();
}

void CMainFrame::StartSweepingNow()
{
    QTimer::singleShot(0, this, [this] {
        QTimer *sweep = timers_[0];
        if (!sweep || !(sweep->isActive() || sleeping_[0]))
            return;
        sleeping_[0] = false;
        sweep->start(kSweepTimerMs);
        OnTimer(1);
    });
}

void CMainFrame::SweepCycleWoken() { SleepOrWakeTimers(); }

// A timer whose tick has nothing to do sleeps, so that a paused program takes no processor
// time, and wakes when its tick has work again. Only timers the frame put to sleep itself are
// woken: one stopped for good (closing, or by whoever drives the ticks by hand) stays stopped.
void CMainFrame::SleepOrWakeTimers()
{
    const bool work[2] = {SweepTickHasWork(), SecondTickHasWork()};
    for (size_t i = 0; i < timers_.size(); ++i) {
        QTimer *timer = timers_[i];
        if (!timer)
            continue;
        if (timer->isActive() && !work[i]) {
            timer->stop();
            sleeping_[i] = true;
        } else if (sleeping_[i] && work[i]) {
            sleeping_[i] = false;
            timer->start(i == 0 ? kSweepTimerMs : kSecondTimerMs);
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // No sweep tick may run once the documents start to go.
    sleeping_ = {};
    for (QTimer *t : timers_)
        if (t)
            t->stop();
    docManager().CloseAllDocuments();
    event->accept();
    CMDIFrameWnd::closeEvent(event);
}

// ---- status panes ----------------------------------------------------------------------

void CMainFrame::SetStatus(int16_t state)
{
    // A repeat of the last state is dropped, except for state 0, which is shown again each time.
    // Numbers outside the state table are ignored.
    if (state < 0 || state >= STATUS_STATE_COUNT || (state == lastState_ && state != 0))
        return;
    lastState_ = state;
    paneTexts_[1] = QString::fromStdString(StatusText(state)).left(kPane1Chars);
    pane1Changed_ = 1;
    RefreshPane(1);
}

void CMainFrame::SetReadoutPane(int16_t index, const std::string &text)
{
    if (index < 0 || index > 3)
        return;
    // Readouts 0..3 are panes 2..5, so index 1 goes to pane 3.
    paneTexts_[static_cast<size_t>(index + 2)] = QString::fromStdString(text).left(kReadoutChars);
    RefreshPane(index + 2);
}

void CMainFrame::RefreshPane(int pane)
{
    if (pane < 1 || pane > 5)
        return;
    // Pane 1 is refreshed only after SetStatus has marked it. The mark is used up here, so a
    // second call without a new state does nothing.
    if (pane == 1) {
        if (!pane1Changed_)
            return;
        pane1Changed_ = 0;
    }
    QLabel *label = panes_[static_cast<size_t>(pane)];
    if (!label)
        return;
    label->setEnabled(true);
    // Counts requests, not repaints: it rises even when the label ends up with the text it already
    // had.
    ++paneRefreshes_[static_cast<size_t>(pane)];
    // The labels take their new texts once the running tick is over, just before the toolkit
    // paints: a pane that changes and changes back within one tick costs no relayout of the
    // status bar and no repaint.
    if (panesPosted_)
        return;
    // One queued call serves all panes; requests made before it runs find this flag set and just
    // leave their text in paneTexts_.
    panesPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { ShowPendingPanes(); }, Qt::QueuedConnection);
}

void CMainFrame::ShowPendingPanes()
{
    panesPosted_ = false;
    for (size_t pane = 1; pane < panes_.size(); ++pane) {
        QLabel *label = panes_[pane];
        if (!label || label->text() == paneTexts_[pane])
            continue;
        // A text wider than its pane widens it for good, so it is never cut off and the
        // panes do not shift to and fro with the texts. Measuring a text costs more than
        // showing it: the few texts a pane alternates between are measured once.
        auto known = paneWidths_.constFind(paneTexts_[pane]);
        if (known == paneWidths_.cend()) {
            if (paneWidths_.size() > 256)
                paneWidths_.clear();
            known = paneWidths_.insert(paneTexts_[pane], PaneWidth(label, paneTexts_[pane]));
        }
        const int need = *known;
        if (need > label->width())
            label->setFixedWidth(need);
        label->setText(paneTexts_[pane]);
    }
}

QString CMainFrame::PaneText(int pane) const
{
    if (pane < 0 || pane > 5)
        return {};
    // Panes 1..5 as they show once the running tick is over.
    if (pane > 0)
        return paneTexts_[static_cast<size_t>(pane)];
    return panes_[static_cast<size_t>(pane)] ? panes_[static_cast<size_t>(pane)]->text()
                                            : paneTexts_[static_cast<size_t>(pane)];
}

int CMainFrame::PaneRefreshCount(int pane) const
{
    return pane >= 0 && pane <= 5 ? paneRefreshes_[static_cast<size_t>(pane)] : 0;
}

void CMainFrame::ReportError(const std::string &message)
{
    // The message line keeps the report until the next one replaces it.
    paneTexts_[0] = QString::fromStdString(message);
    if (panes_[0])
        panes_[0]->setText(paneTexts_[0]);
}

void CMainFrame::ShowMessage(const std::string &message)
{
    ReportError(message);
}

void CMainFrame::ShowLogging(bool on)
{
    if (auto *log = sweepBar_ ? qobject_cast<QAbstractButton *>(sweepBar_->Control(IDC_LOG)) : nullptr)
        log->setChecked(on);
    if (loggingPane_)
        loggingPane_->setText(on ? QStringLiteral("Logging") : QString());
}

QString CMainFrame::LoggingPaneText() const { return loggingPane_ ? loggingPane_->text() : QString(); }

void CMainFrame::SetRemotePane(const QString &text)
{
    if (!remotePane_) {
        QStatusBar *status = statusBar();
        remotePane_ = new QLabel(status);
        remotePane_->setTextFormat(Qt::PlainText);
        remotePane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        remotePane_->setObjectName(QStringLiteral("remotePane"));
        status->addPermanentWidget(remotePane_);
    }
    remotePane_->setText(text);
}

QString CMainFrame::RemotePaneText() const { return remotePane_ ? remotePane_->text() : QString(); }

QString CMainFrame::GetMessageString(int id) const { return CommandPrompt(id); }

// ---- bars ------------------------------------------------------------------------------

CDialogBar *CMainFrame::BarOf(Bar bar) const { return bar == Bar::Sweep ? sweepBar_ : channelBar_; }

namespace {

// The bar and control id of each control the core addresses.
std::pair<Bar, int16_t> BarControlId(BarControl control)
{
    switch (control) {
    case BarControl::SweepRate: return {Bar::Sweep, IDC_SWEEP_RATE};
    case BarControl::TrigMode: return {Bar::Sweep, IDC_TRIG_MODE};
    case BarControl::TrigSource: return {Bar::Sweep, IDC_TRIG_SOURCE};
    case BarControl::DisplayLoc: return {Bar::Sweep, IDC_LOC_BOX};
    case BarControl::Range1: return {Bar::Channel, IDC_RANGE_1};
    case BarControl::Range2: return {Bar::Channel, IDC_RANGE_2};
    case BarControl::Coupling1: return {Bar::Channel, IDC_COUPLING_1};
    case BarControl::Coupling2: return {Bar::Channel, IDC_COUPLING_2};
    }
    return {Bar::Sweep, -1};
}

} // namespace

UiList *CMainFrame::BarList(BarControl control)
{
    const auto [bar, id] = BarControlId(control);
    CDialogBar *b = BarOf(bar);
    return b ? b->List(id) : nullptr;
}

UiTextBox *CMainFrame::BarTextBox(BarControl control)
{
    const auto [bar, id] = BarControlId(control);
    CDialogBar *b = BarOf(bar);
    return b ? b->TextBox(id) : nullptr;
}

void CMainFrame::EnableBars()
{
    if (!sweepBar_ || !channelBar_)
        return;
    CTraxisDoc *current = Current();
    // The bars are disabled as a whole only when there is neither a current nor a live document.
    // With a live document but no current one they stay enabled, while the controls in the two
    // live lists are disabled below.
    if (!current && !HaveLive()) {
        DisableBars();
        return;
    }
    if (barsDisabled_) {
        sweepBar_->setEnabled(true);
        channelBar_->setEnabled(true);
        barsDisabled_ = 0;
    }
    if (current)
        ShowDisplayLoc();
    const bool live = current && current == documentState().liveDocument;
    // Controls outside the two lists, such as the location buttons, are left alone and so remain
    // usable for a document that is not live.
    for (int16_t id : kLiveSweepControls)
        sweepBar_->EnableControl(id, live);
    for (int16_t id : kLiveChannelControls)
        channelBar_->EnableControl(id, live);
}

void CMainFrame::DisableBars()
{
    if (sweepBar_)
        sweepBar_->setEnabled(false);
    if (channelBar_)
        channelBar_->setEnabled(false);
    barsDisabled_ = 1;
}

// The :: is needed: without it the member would call itself without end.
void CMainFrame::RefreshReadouts() { ::RefreshReadouts(); }

void CMainFrame::OnSweepBarControl(int id, ControlNotify code)
{
    CTraxisDoc *current = Current();
    if (code == ControlNotify::SelChange) {
        if (!current)
            return;
        const int16_t sel = SelectedIndex(sweepBar_, id);
        if (sel < 0)
            return;
        switch (id) {
        case IDC_SWEEP_RATE: SetSweepRate(sel, current->sweepSettings); break;
        case IDC_TRIG_MODE: SetTrigMode(sel, current->sweepSettings); break;
        case IDC_TRIG_SOURCE: SetTrigSource(sel, current->sweepSettings); break;
        default: break;
        }
        return;
    }
    if (code != ControlNotify::Clicked)
        return;
    switch (id) {
    case IDC_SINGLE_SWEEP:
        // Single sweep and run/pause need a live document, and without one the click does nothing.
        if (HaveLive())
            SingleSweep();
        break;
    case IDC_RUN_PAUSE:
        if (HaveLive())
            RunPause();
        break;
    case IDC_ERASE: RequestErase(); break;
    case IDC_LOG: ToggleLogging(); break;
    case IDC_LOC_LEFT:
    case IDC_LOC_RIGHT:
    case IDC_LOC_FAST_LEFT:
    case IDC_LOC_FAST_RIGHT: MoveDisplayLoc(id); break;
    default: break;
    }
}

void CMainFrame::MoveDisplayLoc(int buttonId)
{
    CTraxisDoc *current = Current();
    if (!current)
        return;
    SweepSettings &s = current->sweepSettings;
    const int divisions = s.sweepLength / 50; // integer division, as the buttons count
    // In a recording split into sweeps, a button that cannot move further within the sweep
    // steps to the neighbouring one: forwards to its start, backwards to its end.
    const bool back = buttonId == IDC_LOC_LEFT || buttonId == IDC_LOC_FAST_LEFT;
    const bool stuck = buttonId == IDC_LOC_LEFT        ? s.displayLoc < 1
                       : buttonId == IDC_LOC_RIGHT     ? s.displayLoc >= divisions - 10
                       : buttonId == IDC_LOC_FAST_LEFT ? s.displayLoc <= 9
                                                       : s.displayLoc > divisions - 20;
    if (stuck && current->recording &&
        StepToRecordedSweep(*current, current->recordedSweep + (back ? -1 : 1), back))
        return;
    switch (buttonId) {
    case IDC_LOC_LEFT:
        if (s.displayLoc >= 1)
            s.displayLoc -= 1;
        break;
    case IDC_LOC_RIGHT:
        if (s.displayLoc < divisions - 10)
            s.displayLoc += 1;
        break;
    case IDC_LOC_FAST_LEFT:
        if (s.displayLoc > 9)
            s.displayLoc -= 10;
        break;
    case IDC_LOC_FAST_RIGHT:
        if (s.displayLoc <= divisions - 20)
            s.displayLoc += 10;
        break;
    default: break;
    }
    ShowDisplayLoc();
}

void CMainFrame::OnChannelBarControl(int id, ControlNotify code)
{
    if (code == ControlNotify::Clicked) {
        if (id == IDC_READOUT_CH1 || id == IDC_READOUT_CH2)
            ChooseReadoutChannel(id == IDC_READOUT_CH1 ? 0 : 1);
        return;
    }
    if (code != ControlNotify::SelChange)
        return;
    CTraxisDoc *current = Current();
    if (!current)
        return;
    const int16_t sel = SelectedIndex(channelBar_, id);
    if (sel < 0)
        return;
    switch (id) {
    case IDC_RANGE_1: SetRange(sel, current->channelSettings[0]); break;
    case IDC_COUPLING_1: SetCoupling(sel, current->channelSettings[0]); break;
    case IDC_RANGE_2: SetRange(sel, current->channelSettings[1]); break;
    case IDC_COUPLING_2: SetCoupling(sel, current->channelSettings[1]); break;
    default: break;
    }
}

void CMainFrame::ChooseReadoutChannel(int16_t channel)
{
    readoutChannel_ = channel & 1;
    readoutState().readoutChannel = readoutChannel_;
    const int radio = readoutChannel_ == 0 ? IDC_READOUT_CH1 : IDC_READOUT_CH2;
    if (channelBar_ && channelBar_->Control(radio))
        channelBar_->Controls().CheckRadioButton(radio);
    RefreshReadouts();
}

namespace {

// The first control of a bar that takes the focus from the keyboard, or null.
QWidget *FirstFocusable(QWidget *bar)
{
    if (!bar || !bar->isVisible() || !bar->isEnabled())
        return nullptr;
    for (QWidget *w : bar->findChildren<QWidget *>()) {
        if (w->isVisibleTo(bar) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

} // namespace

void CMainFrame::MoveFocusToPane(int step)
{
    CMDIChildWnd *active = MDIGetActive();
    QWidget *view = active ? active->GetActiveView() : nullptr;
    // Top to bottom, as they stand in the window.
    QWidget *const panes[] = {channelBar_, view, sweepBar_};
    const QWidget *focus = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < 3; ++i)
        if (panes[i] && focus && (panes[i] == focus || panes[i]->isAncestorOf(focus)))
            at = i;
    if (at < 0)
        at = step > 0 ? 0 : 2; // from elsewhere (the menu bar): the window comes next
    for (int tries = 1; tries <= 3; ++tries) {
        QWidget *pane = panes[((at + step * tries) % 3 + 3) % 3];
        if (!pane)
            continue;
        if (pane == view) {
            if (!view->isVisible())
                continue;
            view->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (QWidget *first = FirstFocusable(pane)) {
            first->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// ---- commands --------------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(int id, CCmdUI *ui)
{
    const bool live = Current() && Current() == documentState().liveDocument;
    switch (id) {
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        if (!ui)
            MoveFocusToPane(id == ID_NEXT_PANE ? 1 : -1);
        return true;
    case ID_LOG_TOGGLE:
        // As the Log button, which acts on the live document only.
        if (ui) {
            ui->enabled = live;
            ui->checked = sweepCycle().loggingOn != 0;
        } else if (live) {
            ToggleLogging();
        }
        return true;
    case ID_VIEW_ERASE:
        if (ui)
            ui->enabled = live;
        else if (live)
            RequestErase();
        return true;
    case ID_VIEW_READOUT_CH1:
    case ID_VIEW_READOUT_CH2:
        if (ui)
            ui->checked = readoutChannel_ == (id == ID_VIEW_READOUT_CH1 ? 0 : 1);
        else
            ChooseReadoutChannel(id == ID_VIEW_READOUT_CH1 ? 0 : 1);
        return true;
    case ID_SPECTRUM_DISPLAY:
        if (!ui)
            OnSpectrumDisplay();
        return true;
    case ID_VIEW_MEASUREMENTS:
        if (!ui)
            OnMeasurements();
        return true;
    case ID_VIEW_TOOLBAR:
        // The program has no toolbar.
        if (ui)
            ui->enabled = false;
        return true;
    default:
        return CMDIFrameWnd::OnCmdMsg(id, ui);
    }
}

void CMainFrame::OnMeasurements()
{
    if (!measurements_)
        measurements_ = new CMeasurementsWindow(this);
    measurements_->show();
    measurements_->raise();
    measurements_->activateWindow();
}

void CMainFrame::OnSpectrumDisplay()
{
    CMDIChildWnd *active = MDIGetActive();
    CDocument *doc = active ? active->GetActiveDocument() : nullptr;
    // The tests run from left to right, so CreateNewFrame is called only with both a document and
    // a template. A missing one and a failed creation end in the same message.
    if (!doc || !spectrumTemplate_ || !spectrumTemplate_->CreateNewFrame(*doc)) {
        qDebug().noquote() << "Warning: No active document for WindowNew command";
        ShowMessageBox(LoadStringResource(AFX_IDP_COMMAND_FAILURE), MB_OK | MB_ICONEXCLAMATION, this);
    }
}
