// SPDX-License-Identifier: GPL-3.0-or-later
// The document: the scope settings and one sweep record. Exactly one document at a time is
// live: its settings go to the driver and the sweep cycle fills its buffers. Documents read
// from log files are never live.
#ifndef TRAXIS_ACQUISITION_TRAXIDOC_H
#define TRAXIS_ACQUISITION_TRAXIDOC_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/document.h"
#include "acquisition/traxidocrec.h"
#include "acquisition/vorlan.h"
#include "scope/core/vcalcs.h"

// Samples per channel of a document made by File New.
constexpr int32_t kLiveBufferSamples = 32766;

class CTraxisDoc : public CDocument {
public:
    CTraxisDoc();
    ~CTraxisDoc() override;
    CTraxisDoc(const CTraxisDoc &) = delete;
    CTraxisDoc &operator=(const CTraxisDoc &) = delete;

    // Allocates the two buffers and applies the live-document rule.
    bool OnNewDocument() override;
    // Reads a log file (title = path); never live. False with a one-line error on failure.
    bool OnOpenDocument(const std::string &path, std::string &error) override;

    // Samples per channel the buffer of `channel` holds (0 before creation).
    int32_t BufferCapacity(int channel) const
    {
        return static_cast<int32_t>(sampleBuffers[channel].size());
    }
    // Gives channel `channel` a buffer of `samples` zeroed samples; ends the program with
    // status 255 (stopping the driver first) when memory runs out.
    void AllocateBuffer(int channel, int32_t samples);

    std::vector<int16_t> sampleBuffers[2]; // channel 1, channel 2
    int16_t isLive = 0;
    int16_t samplesRead[2] = {0, 0};  // valid samples from index 0
    int16_t samplesShown[2] = {0, 0}; // views draw from here on
    char sweepTimeText[11] = {};      // "%H:%M:%S" of the last completed sweep
    char sweepDateText[11] = {};      // "%m/%d/%y"
    std::time_t sweepTime;            // moment the last sweep completed
    MeasurementRecord measurements[2]; // of a sweep read from a log file
    ChannelSettings channelSettings[2];
    SweepSettings sweepSettings;
    // Set when the document was opened from a data file: the whole recording, of which the
    // buffers hold sweep `recordedSweep`.
    std::shared_ptr<const Recording> recording;
    int32_t recordedSweep = 0;
};

// Program-wide document pointers.
struct DocumentState {
    CTraxisDoc *liveDocument = nullptr;
    int16_t nextNewIsLive = 1;           // the next new document becomes live
    CTraxisDoc *currentDocument = nullptr; // document of the view that last had the focus

    void Reset() { *this = DocumentState(); }
};

DocumentState &documentState();

// Reads a log file into a document that is not live (the files layer's reader, installed
// by start-up): 1 on success, 0 with a one-line error.
using LogFileReader = int16_t (*)(CTraxisDoc &doc, const std::string &name, std::string *error);
LogFileReader &logFileReader();

// Ends the program at once with `status`, calling ENDDVR first when a driver is bound.
[[noreturn]] void EndProgramNow(int status);

// The channel setup's values, filled from and applied to a document.
struct ChannelSetupValues {
    int16_t vertPos = 0;
    float offsetVolts = 0.0f;
    int16_t rangeIndex = 0;
    int16_t coupling = 0;
    int16_t channelMode = 1;
    int16_t probeIndex = 0;
};

// The sweep setup's values; delaySeconds is what the adapter gets (delayCount x 0.00025).
struct SweepSetupValues {
    int16_t rateIndex = 12;
    int16_t sweepLength = 500;
    int16_t eraseEachSweep = 1;
    int16_t trigMode = 0;
    int16_t trigSource = 0;
    int16_t trigLevel = 0;
    uint16_t holdTime = 30;
    int16_t displayLoc = 0;
    float delaySeconds = 0.0f;
    int16_t autoTrigger = 1; // the user's Auto switch, for every document
};

// What the channel setup dialog starts from: channel `n` of `doc`.
ChannelSetupValues ChannelSetupFill(const CTraxisDoc &doc, int16_t n);
// Takes over the dialog's values after OK, into channel `n` of the current document: only
// vertPos unless it is the live document; otherwise each changed value in the set order
// (vertPos, offset, coupling, mode with an erase and a rate-list refill, range, probe).
void ChannelSetupApply(int16_t n, const ChannelSetupValues &values);

SweepSetupValues SweepSetupFill(const CTraxisDoc &doc);
// Takes over the sweep dialog's values into the current document: only displayLoc unless it
// is the live document; otherwise each changed value in the set order (erase, delay, rate,
// hold time, trigger mode, source, level, location, length). Auto is the user's and is taken
// for any document.
void SweepSetupApply(const SweepSetupValues &values);

#endif
