// SPDX-License-Identifier: GPL-3.0-or-later
// One remote-control client: its error queue and event status, its waveform choices, and the
// running of its messages in order. A message waits at *OPC? or *WAI until the pending sweep
// is complete; only this client waits, the program and the other clients go on.
#ifndef TRAXIS_REMOTE_SCPISESSION_H
#define TRAXIS_REMOTE_SCPISESSION_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "remote/scpiparse.h"

class ScpiInstrument;

// The standard text of an error code ("Undefined header"), or "" for codes it does not know.
const char *ScpiErrorText(int code);

// The error queue: oldest first, at most 32 entries; an error that finds it full turns the
// last entry into -350 and is itself lost.
class ScpiErrorQueue {
public:
    static constexpr size_t kCapacity = 32;
    void Push(int code, std::string_view info = {});
    // `-113,"Undefined header"`, or `0,"No error"` when empty; removes the entry.
    std::string Pop();
    void Clear() { entries_.clear(); }
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        int code;
        std::string info;
    };
    std::deque<Entry> entries_;
};

enum class WaveformFormat : uint8_t { Ascii, Word, Real };

class ScpiSession {
public:
    // Longest message taken; a longer one is discarded with -102.
    static constexpr size_t kMessageLimit = 64 * 1024;
    // Replies waiting to be sent beyond which no further message is run.
    static constexpr size_t kOutputLimit = 1 << 20;
    // Received bytes not yet run beyond which the client is not read.
    static constexpr size_t kInputLimit = 1 << 20;

    explicit ScpiSession(ScpiInstrument &instrument);

    // Takes bytes from the client and runs what is complete.
    void Receive(std::string_view bytes);
    // Goes on after *OPC? or *WAI once the pending operation is complete, and sets the
    // operation-complete bit an *OPC asked for.
    void Resume();
    // Reply bytes not yet sent; the server removes what it sent with Consume.
    std::string_view Output() const { return std::string_view(output_).substr(outputSent_); }
    void Consume(size_t bytes);
    bool Waiting() const { return waiting_; }
    bool WantsInput() const { return inbox_.size() - inboxRead_ < kInputLimit; }
    // Nothing received is left to run, nothing waits and every reply has been sent.
    bool Idle() const { return !waiting_ && inboxRead_ == inbox_.size() && Output().empty(); }

    // For the commands.
    void AddError(int code, std::string_view info = {});
    ScpiErrorQueue errors;
    uint8_t eventStatus = 0; // the standard event status register
    int16_t waveformSource = 0;
    WaveformFormat waveformFormat = WaveformFormat::Word;

private:
    void Run();
    void StartMessage(const std::string &message);
    void RunUnit(const ScpiUnit &unit);
    void FinishMessage();

    ScpiInstrument &instrument_;
    ScpiMessageSplitter splitter_{kMessageLimit};
    std::string inbox_;
    size_t inboxRead_ = 0;
    std::string output_;
    size_t outputSent_ = 0;

    // The message being run.
    bool messageOpen_ = false;
    std::vector<ScpiUnit> units_;
    size_t unitIndex_ = 0;
    std::string syntaxError_; // of the unit after the last one parsed
    std::vector<std::string> replies_;
    std::vector<std::string> path_; // of the last command, for headers relative to it

    bool waiting_ = false;
    bool waitReplies_ = false; // *OPC? (reply 1), not *WAI
    uint64_t waitStart_ = 0;
    bool opcArmed_ = false;
    uint64_t opcStart_ = 0;
};

#endif
