// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/traxidoc.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/ui.h"

// Keeps track of which document is live and which is current, and moves setup values between the
// dialogs and a document. The live role is handed on through nextNewIsLive: OnNewDocument takes it
// and clears the flag, and the destructor of the live document sets it again. Documents opened
// from log files stay out of this exchange. The Fill functions copy settings out, and the Apply
// functions write back only changed values, with far fewer allowed when the current document is
// not live.
DocumentState &documentState()
{
    static DocumentState state;
    return state;
}

// Returned by reference so that start-up can assign the reader; while it is null, OnOpenDocument
// fails with an error text.
LogFileReader &logFileReader()
{
    static LogFileReader reader = nullptr;
    return reader;
}

void EndProgramNow(int status)
{
    // The driver's timer would otherwise keep running past the program's end.
    if (driverApi().ENDDVR)
        driverApi().ENDDVR();
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(status);
}

// The buffers stay empty until OnNewDocument or a reader allocates them, so BufferCapacity is 0 at
// first.
CTraxisDoc::CTraxisDoc() : sweepTime(std::time(nullptr))
{
    measurements[0].channel = 0;
    measurements[1].channel = 1;
    channelSettings[0].channelIndex = 0;
    channelSettings[1].channelIndex = 1;
}

CTraxisDoc::~CTraxisDoc()
{
    DocumentState &ds = documentState();
    if (isLive) {
        // Lets the next File New take over as live. Until then the ticks find no live document and
        // do no sweep work.
        ds.nextNewIsLive = 1;
        ds.liveDocument = nullptr;
        // Logging belongs to the live document: a new one starts with it off rather than
        // writing a series the moment it is made.
        EndLogging();
    }
    // The Apply functions work through this pointer, so it must not outlive the document.
    if (ds.currentDocument == this)
        ds.currentDocument = nullptr;
}

void CTraxisDoc::AllocateBuffer(int channel, int32_t samples)
{
    try {
        // A negative count is taken as 0; converted to size_t it would become a huge size. Old
        // contents are replaced by zeros.
        sampleBuffers[channel].assign(static_cast<size_t>(samples > 0 ? samples : 0), 0);
    } catch (const std::bad_alloc &) {
        EndProgramNow(255);
    }
}

bool CTraxisDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    // The buffers are ready before the document is published as live below, so a sweep tick never
    // meets a live document without them.
    for (int c = 0; c < 2; ++c) {
        AllocateBuffer(c, kLiveBufferSamples);
        samplesRead[c] = 0;
        samplesShown[c] = 0;
    }
    DocumentState &ds = documentState();
    // Taking the flag and clearing it keeps a second new document from becoming live while the
    // first exists.
    isLive = ds.nextNewIsLive;
    ds.nextNewIsLive = 0;
    if (isLive) {
        ds.liveDocument = this;
        uiFrame().SweepCycleWoken();
    }
    return true;
}

bool CTraxisDoc::OnOpenDocument(const std::string &path, std::string &error)
{
    // Set before reading, so the title holds the path even when the open fails.
    SetTitle(path);
    error.clear();
    if (logFileReader() == nullptr) {
        error = path + ": log files cannot be read in this program";
        return false;
    }
    if (logFileReader()(*this, path, &error) == 0) {
        // A reader's own message is kept; this text only fills in when it left none.
        if (error.empty())
            error = path + ": cannot read the log file";
        return false;
    }
    // nextNewIsLive is left alone, so opening a file does not use up the live role.
    isLive = 0;
    return true;
}

ChannelSetupValues ChannelSetupFill(const CTraxisDoc &doc, int16_t n)
{
    // 0 selects the first channel and any other number the second, so the index stays within the
    // array.
    const ChannelSettings &ch = doc.channelSettings[n == 0 ? 0 : 1];
    ChannelSetupValues v;
    v.vertPos = ch.vertPos;
    v.offsetVolts = ch.offsetVolts;
    v.rangeIndex = ch.rangeIndex;
    v.coupling = ch.coupling;
    v.channelMode = ch.channelMode;
    v.probeIndex = ch.probeIndex;
    return v;
}

void ChannelSetupApply(int16_t n, const ChannelSetupValues &values)
{
    CTraxisDoc *cur = documentState().currentDocument;
    if (cur == nullptr)
        return;
    ChannelSettings &ch = cur->channelSettings[n == 0 ? 0 : 1];
    // For a document that is not live only the vertical position is taken; other changed values
    // are dropped without a message.
    if (!CurrentIsLive()) {
        if (values.vertPos != ch.vertPos)
            SetVertPos(values.vertPos, ch);
        return;
    }
    if (values.vertPos != ch.vertPos)
        SetVertPos(values.vertPos, ch);
    if (values.offsetVolts != ch.offsetVolts)
        ch.offsetVolts = values.offsetVolts;
    if (values.coupling != ch.coupling)
        SetCoupling(values.coupling, ch);
    if (values.channelMode != ch.channelMode) {
        SetChannelMode(values.channelMode, ch);
        // The old traces are cleared by the sweep tick before the next sweep starts, or on its
        // next run if the cycle is waiting.
        RequestErase();
        // The enabled channels may change the time per division.
        FillSweepBarRateList();
    }
    if (values.rangeIndex != ch.rangeIndex)
        SetRange(values.rangeIndex, ch);
    if (values.probeIndex != ch.probeIndex)
        ch.probeIndex = values.probeIndex;
}

// eraseEachSweep and autoTrigger come from the sweep cycle, not the document. A delay of 0 or more
// is rebuilt from the adapter's count: 4000 counts are shown as 1 second.
SweepSetupValues SweepSetupFill(const CTraxisDoc &doc)
{
    const SweepSettings &sw = doc.sweepSettings;
    SweepSetupValues v;
    v.rateIndex = sw.rateIndex;
    v.sweepLength = sw.sweepLength;
    v.eraseEachSweep = sweepCycle().eraseEachSweep;
    v.autoTrigger = sweepCycle().autoTrigger;
    v.trigMode = sw.trigMode;
    v.trigSource = sw.trigSource;
    v.trigLevel = sw.trigLevel;
    v.holdTime = sw.holdTime;
    v.displayLoc = sw.displayLoc;
    // A delay before the trigger has no count for the adapter: it is shown as it is.
    v.delaySeconds = sw.delaySeconds < 0.0f ? sw.delaySeconds : static_cast<float>(sw.delayCount) * 0.00025f;
    return v;
}

void SweepSetupApply(const SweepSetupValues &values)
{
    CTraxisDoc *cur = documentState().currentDocument;
    if (cur == nullptr)
        return;
    SweepSettings &sw = cur->sweepSettings;
    // Stands before the live check because Auto belongs to the user, not to a document; any
    // nonzero value is stored as 1.
    sweepCycle().autoTrigger = values.autoTrigger ? 1 : 0;
    if (!CurrentIsLive()) {
        if (values.displayLoc != sw.displayLoc)
            SetDisplayLoc(values.displayLoc, sw);
        return;
    }
    if (values.eraseEachSweep != sweepCycle().eraseEachSweep)
        sweepCycle().eraseEachSweep = values.eraseEachSweep;
    // The setters run one after another on the same settings, so each works with what the earlier
    // ones left. That is why a negative delay is tried again at the end.
    if (values.delaySeconds != sw.delaySeconds)
        SetSweepDelay(values.delaySeconds, sw);
    if (values.rateIndex != sw.rateIndex)
        SetSweepRate(values.rateIndex, sw);
    if (values.holdTime != sw.holdTime)
        sw.holdTime = values.holdTime;
    if (values.trigMode != sw.trigMode)
        SetTrigMode(values.trigMode, sw);
    if (values.trigSource != sw.trigSource)
        SetTrigSource(values.trigSource, sw);
    if (values.trigLevel != sw.trigLevel)
        SetTrigLevel(values.trigLevel, sw);
    if (values.displayLoc != sw.displayLoc)
        SetDisplayLoc(values.displayLoc, sw);
    if (values.sweepLength != sw.sweepLength)
        SetSweepLength(values.sweepLength, sw);
    // A delay before the trigger was checked against the new rate and length: set it again
    // now that they are in force.
    if (values.delaySeconds < 0.0f && values.delaySeconds != sw.delaySeconds)
        SetSweepDelay(values.delaySeconds, sw);
}
