// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/swpcycle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "acquisition/cformat.h"
#include "acquisition/driverapi.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "acquisition/vorlan.h"
#include "scope/core/vcalcs.h"

namespace {

// Steps a state machine from two timer ticks, with its state kept in sweepCycle(). A fast tick
// arms a sweep, and later ones copy the driver's staged samples into the live document until
// SweepTarget is reached. The sweep is then measured, logged if logging is on, and announced to
// the views. The tick after that decides from holdMask and holdCounter whether to wait or to arm
// the next sweep. RunPause, SingleSweep and the print hold change the mask only, so a sweep in
// progress still runs to its end.
const char *const kStatusTexts[STATUS_STATE_COUNT] = {
    "SS ", "Pause    ", "TrgSWP   ", "Sweep    ", "Calc     ", "Hold     ", "Log      ",
    "PauseSWP ", "Auto     ",
};

void Status(int16_t state)
{
    // Until a triggered sweep comes, the states of a running sweep read "Auto".
    const SweepCycleState &sc = sweepCycle();
    // STATUS_SWEEP is not replaced, nor are the pause, log and timed-wait states, so those texts
    // appear even after an Auto sweep.
    if ((sc.autoShown || sc.autoSweep) &&
        (state == STATUS_TRIG_SWEEP || state == STATUS_CALC || state == STATUS_HOLD))
        state = STATUS_AUTO;
    uiFrame().SetStatus(state);
}

// The steady clock has no fixed starting point, so only differences mean anything, such as the one
// against armedAtMs.
int64_t NowMs()
{
    if (sweepCallOuts().nowMs)
        return sweepCallOuts().nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The mode is passed apart from the settings so that Auto can send 0 while sweep.trigMode keeps
// the user's choice for later.
void SendTrigger(const SweepSettings &sweep, int16_t mode)
{
    if (driverApi().SET_TRIG)
        driverApi().SET_TRIG(mode, sweep.trigLevel, sweep.trigSource);
}

void ClearWaitingNotice()
{
    SweepCycleState &sc = sweepCycle();
    sc.driverLineShown = 0;
    // "Ready" is written only over the trigger notice. A driver line stays readable in the pane
    // and merely loses its protection against the next notice.
    if (sc.waitingShown) {
        sc.waitingShown = 0;
        uiFrame().ShowMessage("Ready");
    }
}

// An armed sweep whose trigger has not come: after AutoTimeoutMs Auto arms it again without
// the trigger; without Auto, after a second the message pane says it waits.
void WatchTrigger(CTraxisDoc &live)
{
    SweepCycleState &sc = sweepCycle();
    const SweepSettings &sweep = live.sweepSettings;
    // Any sample read means the trigger has come. The autoSweep test makes the re-arming below
    // happen at most once per sweep.
    if (sweep.trigMode == 0 || sc.autoSweep || live.samplesRead[0] > 0)
        return;
    const int64_t waited = NowMs() - sc.armedAtMs;
    if (sc.autoTrigger) {
        if (waited < AutoTimeoutMs(sweep))
            return;
        // Set before the Status call below, and kept until EndAutoSweep or the next restart puts
        // the user's trigger mode back.
        sc.autoSweep = 1;
        SendTrigger(sweep, 0);
        if (driverApi().TRIGCAPDLY)
            driverApi().TRIGCAPDLY(static_cast<int16_t>(sweep.delayCount));
        Status(STATUS_AUTO);
    } else if (waited > kWaitingNoticeMs && !sc.waitingShown && !sc.driverLineShown) {
        sc.waitingShown = 1;
        uiFrame().ShowMessage(kWaitingText);
    }
}

void StampTime(CTraxisDoc &doc)
{
    const std::time_t now = sweepCallOuts().now ? sweepCallOuts().now() : std::time(nullptr);
    doc.sweepTime = now;
    std::tm local{};
    localtime_r(&now, &local);
    // strftime returns 0 when the text does not fit and leaves the array's contents unspecified,
    // so the text is emptied in that case.
    if (std::strftime(doc.sweepTimeText, sizeof doc.sweepTimeText, "%H:%M:%S", &local) == 0)
        doc.sweepTimeText[0] = '\0';
    if (std::strftime(doc.sweepDateText, sizeof doc.sweepDateText, "%m/%d/%y", &local) == 0)
        doc.sweepDateText[0] = '\0';
}

// Copies what the driver has staged, never past the sweep's end or the buffers' size.
void ReadSamples(CTraxisDoc &doc)
{
    // Reading resumes behind the samples already held. With 480 read of a target of 500, room is
    // 20 and the driver writes from index 480 in both buffers.
    const int32_t have = std::max<int32_t>(doc.samplesRead[0], 0);
    const int32_t room = std::max<int32_t>(SweepTarget(doc) - have, 0);
    int32_t n = 0;
    if (room > 0 && driverApi().READ_SAMPLES) {
        n = driverApi().READ_SAMPLES(doc.sampleBuffers[0].data() + have,
                                     doc.sampleBuffers[1].data() + have,
                                     static_cast<uint16_t>(room));
        // Keeps have + n within the target even if the driver reports more than it was asked for.
        n = std::min(n, room);
    }
    doc.samplesRead[0] = static_cast<int16_t>(have + n);
    if (doc.samplesRead[1] != doc.samplesRead[0])
        doc.samplesRead[1] = doc.samplesRead[0];
}

// The end of a sweep for Auto: a sweep Auto completed leaves "Auto" in pane 1 and the
// trigger restored for the next one; a triggered sweep clears it.
void EndAutoSweep(const SweepSettings &sweep)
{
    SweepCycleState &sc = sweepCycle();
    // Runs for every completed sweep, triggered or not, so a later driver line or trigger notice
    // starts from cleared flags.
    ClearWaitingNotice();
    if (sc.autoSweep) {
        sc.autoSweep = 0;
        sc.autoShown = 1;
        // Undoes the mode 0 that WatchTrigger sent; otherwise the next sweep would also run
        // without its trigger.
        SendTrigger(sweep, sweep.trigMode);
    } else if (sweep.trigMode != 0) {
        sc.autoShown = 0;
    }
}

void WriteLogRecord()
{
    if (sweepCallOuts().writeLog == nullptr)
        return;
    std::string error;
    // A failed record is reported and the cycle goes on; logging stays switched on.
    if (!sweepCallOuts().writeLog(error))
        uiFrame().ReportError(error);
}

// After the caller has shown "Calc" and stamped the time: measures both channels and writes
// the log record.
void CompleteSweep(CTraxisDoc &doc)
{
    // Comes first because it settles autoShown, which decides whether the Hold status at the end
    // reads "Auto".
    EndAutoSweep(doc.sweepSettings);
    if (sweepCallOuts().measure) {
        sweepCallOuts().measure(liveMeasurements()[0], doc);
        sweepCallOuts().measure(liveMeasurements()[1], doc);
    }
    // Logging follows the measurements, so liveMeasurements() already belongs to this sweep when
    // the record is written.
    if (sweepCycle().loggingOn) {
        Status(STATUS_LOG);
        WriteLogRecord();
    }
    if (sweepCallOuts().completed)
        sweepCallOuts().completed(doc);
    Status(STATUS_HOLD);
}

} // namespace

std::string StatusText(int16_t state)
{
    if (state < 0 || state >= STATUS_STATE_COUNT)
        return {};
    // The table is indexed by state, so its order must follow SweepStatus.
    std::string text = kStatusTexts[state];
    const CTraxisDoc *live = documentState().liveDocument;
    if (state == STATUS_TIMED_WAIT && live != nullptr && live->sweepSettings.holdTime != 0) {
        char count[16];
        // A counter of 30 gives "SS " followed by "   30".
        FormatC(count, sizeof count, "%5u", static_cast<unsigned>(sweepCycle().holdCounter));
        text += count;
    }
    return text;
}

SweepCycleState &sweepCycle()
{
    // A function-local static is built on first use, so callers do not depend on the
    // initialisation order of other files.
    static SweepCycleState state;
    return state;
}

SweepCallOuts &sweepCallOuts()
{
    static SweepCallOuts callOuts;
    return callOuts;
}

std::function<void(CTraxisDoc &live)> &sweepCompletedHook()
{
    static std::function<void(CTraxisDoc &)> hook;
    return hook;
}

int64_t AutoTimeoutMs(const SweepSettings &sweep)
{
    // Nanoseconds times 1e-6 are milliseconds. 500 samples at 1000000 ns take 500 ms, doubled to
    // 1000; with a 0.5 s delay the timeout is 1500 ms. At 1000 ns the doubled sweep is only 1 ms,
    // so the 100 ms minimum applies. Negative lengths and delays count as 0.
    const double sweepMs = 2.0 * std::max<int16_t>(sweep.sweepLength, 0) * sweep.samplePeriodNs * 1e-6;
    const double delayMs = std::max(0.0, static_cast<double>(sweep.delaySeconds)) * 1000.0;
    return static_cast<int64_t>(std::ceil(std::max(100.0, sweepMs) + delayMs));
}

int32_t SweepTarget(const CTraxisDoc &doc)
{
    // The smaller buffer limits both channels, since they are filled in step. A document without
    // buffers gives 0.
    return std::max<int32_t>(
        0, std::min({static_cast<int32_t>(doc.sweepSettings.sweepLength), doc.BufferCapacity(0),
                     doc.BufferCapacity(1)}));
}

void OnSweepTick()
{
    DocumentState &ds = documentState();
    SweepCycleState &sc = sweepCycle();
    SettingsState &st = settingsState();
    CTraxisDoc *live = ds.liveDocument;
    if (ds.nextNewIsLive || live == nullptr) {
        Status(STATUS_PAUSE);
        return;
    }
    const SweepSettings &sweep = live->sweepSettings;

    // The sweep is over and something holds the next one. An erase is still carried out here, so
    // the display can be cleared while paused.
    if (sc.holdMask & HOLD_WAITING) {
        if (sc.erasePending) {
            sc.erasePending = 0;
            live->UpdateAllViews(nullptr, HINT_REDRAW);
        }
        // In timed mode the pane keeps the countdown that OnSecondTick writes.
        if (!(sc.holdMask & HOLD_TIMED))
            Status(STATUS_PAUSE);
        return;
    }

    // Set by the previous tick, which completed the sweep; what follows the sweep is decided here,
    // one tick later.
    if (sc.sweepComplete) {
        sc.sweepComplete = 0;
        st.restartPending = 1;
        // Free running loads the hold time now. In timed mode the counter is already counting
        // seconds and must not be reloaded.
        if (!(sc.holdMask & HOLD_TIMED))
            sc.holdCounter = sweep.holdTime;
        else
            Status(STATUS_TIMED_WAIT);
        // A pause, print or timed hold requested during the sweep takes effect here, with
        // restartPending left set for when the wait ends.
        if (sc.holdMask != 0) {
            sc.holdMask |= HOLD_WAITING;
            return;
        }
        Status(STATUS_CALC);
    }

    // Free-running hold: holdTime counts down 60 per tick.
    if (!(sc.holdMask & HOLD_TIMED) && sweep.holdTime != 0) {
        // A holdTime of 150 goes to 90, then 30, holding two ticks; the third tick finds less than
        // 60 and goes on. The default of 30 holds none.
        if (sc.holdCounter >= 60) {
            sc.holdCounter = static_cast<uint16_t>(sc.holdCounter - 60);
            Status(STATUS_HOLD);
            return;
        }
        sc.holdCounter = 0;
    }

    if (st.restartPending) {
        // The erase takes a tick of its own; restartPending stays set, so the next tick starts the
        // sweep.
        if (sc.erasePending) {
            sc.erasePending = 0;
            live->UpdateAllViews(nullptr, HINT_REDRAW);
            return;
        }
        // Sent while samplesRead and samplesShown still describe the old sweep; they are zeroed
        // further down.
        live->UpdateAllViews(nullptr, HINT_SWEEP_START);
        st.restartPending = 0;
        // A sweep Auto armed without its trigger and cut short (a settings change) gives the
        // trigger back before the new one is armed.
        if (sc.autoSweep) {
            sc.autoSweep = 0;
            SendTrigger(sweep, sweep.trigMode);
        }
        // EndAutoSweep clears autoShown only when a trigger mode is set, so a free-running sweep
        // has to do it here.
        if (sweep.trigMode == 0)
            sc.autoShown = 0;
        // WatchTrigger measures its wait from this moment.
        sc.armedAtMs = NowMs();
        Status(sweep.trigMode != 0 ? STATUS_TRIG_SWEEP : STATUS_SWEEP);
        if (driverApi().SET_PRETRIG)
            driverApi().SET_PRETRIG(PreTriggerSamples(sweep));
        // Zeroed before arming, so that ReadSamples fills from index 0 and WatchTrigger sees a
        // sweep without samples.
        for (int c = 0; c < 2; ++c) {
            live->samplesRead[c] = 0;
            live->samplesShown[c] = 0;
        }
        if (driverApi().TRIGCAPDLY)
            driverApi().TRIGCAPDLY(static_cast<int16_t>(sweep.delayCount));
    }

    // Without a driver the status is 0 and the sweep goes through the sample-by-sample branches.
    const int16_t status = driverApi().CHK_TRACE ? driverApi().CHK_TRACE() : 0;
    if (status == 2) {
        // Block mode: the whole sweep is staged.
        sc.sweepComplete = 1;
        StampTime(*live);
        ReadSamples(*live);
        Status(STATUS_CALC);
        CompleteSweep(*live);
    } else if (live->samplesRead[0] < SweepTarget(*live)) {
        // The target is tested before reading, so the tick that fetches the last samples still
        // ends as an unfinished sweep and the next one completes it.
        ReadSamples(*live);
        WatchTrigger(*live);
    } else {
        sc.sweepComplete = 1;
        Status(STATUS_CALC);
        StampTime(*live);
        CompleteSweep(*live);
    }

    if (sc.sweepComplete) {
        live->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
        if (sweepCompletedHook())
            sweepCompletedHook()(*live);
    }
    else if (static_cast<uint16_t>(live->samplesRead[0]) >
             static_cast<uint16_t>(live->samplesShown[0]))
        live->UpdateAllViews(nullptr, HINT_NEW_SAMPLES);
}

// Mirrors the early exits of OnSweepTick; a change to the waiting branch there must be repeated
// here, or the timer may sleep through work.
bool SweepTickHasWork()
{
    const DocumentState &ds = documentState();
    if (ds.nextNewIsLive || ds.liveDocument == nullptr)
        return false;
    const SweepCycleState &sc = sweepCycle();
    return !(sc.holdMask & HOLD_WAITING) || sc.erasePending;
}

bool SecondTickHasWork()
{
    const DocumentState &ds = documentState();
    const SweepCycleState &sc = sweepCycle();
    const bool timedWait = sc.holdCounter != 0 && (sc.holdMask & HOLD_TIMED);
    // A paused program does not ask the driver: what it said meanwhile waits for the next run.
    const bool askDriver = driverApi().DVRMESSAGE != nullptr && SweepTickHasWork();
    return !ds.nextNewIsLive && ds.liveDocument != nullptr && (timedWait || askDriver);
}

void OnSecondTick()
{
    CTraxisDoc *live = documentState().liveDocument;
    if (documentState().nextNewIsLive || live == nullptr)
        return;
    SweepCycleState &sc = sweepCycle();
    if (const std::string said = TakeDriverMessage(); !said.empty()) {
        // The line replaces the trigger notice, so a completed sweep has none to take away.
        sc.waitingShown = 0;
        sc.driverLineShown = 1;
        uiFrame().ShowMessage(said);
    }
    // The countdown also runs during the sweep, so holdTime spaces the sweep starts rather than
    // the gaps between them. With holdTime 0 the counter stays 0 and the cycle waits for the next
    // press.
    if (sc.holdCounter != 0 && (sc.holdMask & HOLD_TIMED)) {
        sc.holdCounter = static_cast<uint16_t>(sc.holdCounter - 1);
        Status(STATUS_TIMED_WAIT);
        if (sc.holdCounter == 0) {
            // Dropping the waiting bit lets the next sweep tick restart. If the sweep is still
            // running the bit is not set, and the cycle waits for the next zero.
            sc.holdMask = static_cast<uint16_t>(sc.holdMask & ~HOLD_WAITING);
            sc.holdCounter = live->sweepSettings.holdTime;
        }
    }
}

void SingleSweep()
{
    CTraxisDoc *live = documentState().liveDocument;
    if (live == nullptr)
        return;
    SweepCycleState &sc = sweepCycle();
    // Drops the wait but keeps a pause or print bit: 0x8001 becomes 0x0005.
    sc.holdMask = static_cast<uint16_t>((sc.holdMask & ~(HOLD_WAITING | HOLD_TIMED)) | HOLD_TIMED);
    sc.holdCounter = live->sweepSettings.holdTime;
    uiFrame().SweepCycleWoken();
}

void RunPause()
{
    if (documentState().liveDocument == nullptr)
        return;
    SweepCycleState &sc = sweepCycle();
    // Leaving any hold clears the whole mask, the waiting bit included, which returns the cycle to
    // free running.
    if (sc.holdMask & (HOLD_PAUSED | HOLD_PRINTING | HOLD_TIMED)) {
        sc.holdMask = 0;
        Status(STATUS_SWEEP);
    } else if (sc.holdMask == 0) {
        sc.holdMask |= HOLD_PAUSED;
        Status(STATUS_PAUSE_SWEEP);
    }
    uiFrame().SweepCycleWoken();
}

void RequestErase()
{
    sweepCycle().erasePending = 1;
    uiFrame().SweepCycleWoken();
}

void ToggleLogging()
{
    SweepCycleState &sc = sweepCycle();
    // In a timed or print hold without a pause, the switch itself writes a record, whichever way
    // it is turned.
    if (sc.holdMask != 0 && !(sc.holdMask & HOLD_PAUSED) && documentState().liveDocument) {
        Status(STATUS_LOG);
        WriteLogRecord();
    }
    sc.loggingOn = sc.loggingOn ? 0 : 1;
    uiFrame().ShowLogging(sc.loggingOn != 0);
}

void EndLogging()
{
    SweepCycleState &sc = sweepCycle();
    if (!sc.loggingOn)
        return;
    sc.loggingOn = 0;
    uiFrame().ShowLogging(false);
}

void BeginPrintHold()
{
    sweepCycle().holdMask |= HOLD_PRINTING;
}

void EndPrintHold()
{
    SweepCycleState &sc = sweepCycle();
    sc.holdMask = static_cast<uint16_t>(sc.holdMask & ~HOLD_PRINTING);
    // With the print bit gone, a waiting bit alone would have nothing left to end it. So 0x8002
    // ends as 0, while 0x8003 ends as 0x8001 and stays paused.
    if ((sc.holdMask & ~HOLD_WAITING) == 0)
        sc.holdMask = 0;
    uiFrame().SweepCycleWoken();
}
