// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep cycle, the program's main loop. The main frame's fast timer (55 ms) calls
// OnSweepTick, its slow timer (1 s) OnSecondTick; the buttons call SingleSweep, RunPause,
// RequestErase and ToggleLogging. State is shown in status pane 1.
#ifndef TRAXIS_ACQUISITION_SWPCYCLE_H
#define TRAXIS_ACQUISITION_SWPCYCLE_H

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class CTraxisDoc;
struct SweepSettings;
struct MeasurementRecord;

// Status states of pane 1.
enum SweepStatus : int16_t {
    STATUS_TIMED_WAIT = 0, // "SS " and the countdown
    STATUS_PAUSE = 1,
    STATUS_TRIG_SWEEP = 2,
    STATUS_SWEEP = 3,
    STATUS_CALC = 4,
    STATUS_HOLD = 5,
    STATUS_LOG = 6,
    STATUS_PAUSE_SWEEP = 7,
    STATUS_AUTO = 8, // a sweep completed without a trigger (Auto) and no triggered one since
    STATUS_STATE_COUNT = 9,
};

// Bits of holdMask.
enum HoldBits : uint16_t {
    HOLD_PAUSED = 0x0001,   // Run/Stp
    HOLD_PRINTING = 0x0002,
    HOLD_TIMED = 0x0004,    // S Swp: timed sweeps
    HOLD_WAITING = 0x8000,  // waiting after a completed sweep
};

// The text of a state as pane 1 shows it, trailing blanks included; state 0 carries the
// countdown (holdCounter right-aligned in 5 characters when the live document's holdTime is
// not 0). Empty for states 8 and above.
std::string StatusText(int16_t state);

struct SweepCycleState {
    int16_t sweepComplete = 0;
    uint16_t holdMask = 0;
    uint16_t holdCounter = 30;
    int16_t loggingOn = 0;
    int16_t eraseEachSweep = 1; // the scope view clears old traces at every sweep start
    int16_t erasePending = 0;   // clear the display before the next sweep starts
    // Auto: with a trigger mode set, a sweep that sees no trigger within AutoTimeoutMs
    // completes without one. The user's choice, kept in the user's settings.
    int16_t autoTrigger = 1;
    int64_t armedAtMs = 0;      // when the sweep in progress was armed
    int16_t autoSweep = 0;      // the sweep in progress runs without its trigger
    int16_t autoShown = 0;      // the last sweep completed by Auto: pane 1 reads "Auto"
    int16_t waitingShown = 0;   // the message pane says "Waiting for trigger"
    // The message pane shows the driver's line (a lost device, ...): the trigger notice does
    // not cover it until a sweep completes.
    int16_t driverLineShown = 0;

    void Reset() { *this = SweepCycleState(); }
};

SweepCycleState &sweepCycle();

// What the cycle calls out to when a sweep completes. Start-up installs the measurements and
// the log writer; tests install recorders. A null entry is skipped (now: std::time).
struct SweepCallOuts {
    void (*measure)(MeasurementRecord &record, const CTraxisDoc &doc) = nullptr;
    // Writes one log record of the live document; false with a one-line error when none
    // could be written.
    bool (*writeLog)(std::string &error) = nullptr;
    std::time_t (*now)() = nullptr;
    // Told of each completed sweep of `doc` once it is measured and logged.
    void (*completed)(const CTraxisDoc &doc) = nullptr;
    // Milliseconds on a clock that only goes forward (null: the steady clock).
    int64_t (*nowMs)() = nullptr;
};

SweepCallOuts &sweepCallOuts();

// Called after every completed sweep of the live document, once its views have had the
// completion hint (the measurements window); empty for none.
std::function<void(CTraxisDoc &live)> &sweepCompletedHook();

void OnSweepTick();
void OnSecondTick();
// Whether a tick can do anything now. The sweep tick has nothing to do while the cycle waits
// after a sweep (paused, printing, or for the next single or timed sweep) with no erase
// pending, or while there is no live document; the second tick counts down the wait of timed
// sweeps and, while the sweep tick has work and the driver can say what went wrong, shows
// the driver's latest line in the message pane. A timer may sleep while its tick has nothing to do: what gives a sleeping tick
// work again (the buttons, the end of printing, a new live document) tells the frame through
// UiFrame::SweepCycleWoken, and a tick that runs may give the other one work.
bool SweepTickHasWork();
bool SecondTickHasWork();
void SingleSweep();
void RunPause();
void RequestErase();
void ToggleLogging();
// Ends logging, if it is on (the live document closed: a new one starts with it off).
void EndLogging();
// Printing holds the cycle: set before printing a view, cleared when it ends.
void BeginPrintHold();
void EndPrintHold();

// How long an armed sweep waits for its trigger before Auto completes it without one: two
// nominal sweep durations (length x interval) or 100 ms, the longer, after the sweep delay.
int64_t AutoTimeoutMs(const SweepSettings &sweep);
// How long an armed sweep without Auto waits before the message pane says so.
constexpr int64_t kWaitingNoticeMs = 1000;
constexpr const char *kWaitingText = "Waiting for trigger";

// Samples the live document's buffers take in this sweep: sweepLength, bounded by the
// buffers' size.
int32_t SweepTarget(const CTraxisDoc &doc);

#endif
