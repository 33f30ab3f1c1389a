// SPDX-License-Identifier: GPL-3.0-or-later
// An emulated acquisition adapter at register level: it decodes the bit-serial command
// frames from the control writes, answers the handshakes, presents replies and samples on
// the status lines, captures or streams pairs from a source the test gives, counts register
// accesses, and can be told to fail.
#ifndef TRAXIS_TESTS_DRIVER_EMUADAPTER_H
#define TRAXIS_TESTS_DRIVER_EMUADAPTER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/adapter/portio.h"

class EmulatedAdapter {
public:
    struct Pair {
        uint8_t ch1, ch2;
    };
    using Source = std::function<Pair(uint32_t k)>;
    using Frame = std::vector<uint8_t>;
    struct Counts {
        uint64_t reads[3] = {0, 0, 0};  // by register: data, status, control
        uint64_t writes[3] = {0, 0, 0};
        uint64_t Total() const;
    };

    EmulatedAdapter();

    // A port backend wired to this adapter; the adapter must outlive it.
    std::unique_ptr<traxisdrv::PortBackend> Connect();

    // Pair k of a capture or a stream (default: a counter on channel 1, its complement on 2).
    void SetSource(Source source);
    // Pairs announced per stream batch.
    void SetBatchSize(uint16_t pairs);
    // The next stream announcement carries `count` (once).
    void AnnounceNextBatch(uint16_t count);
    // Block mode: capture as soon as armed (default) or only on Capture().
    void SetAutoCapture(bool on);
    void Capture();
    // Failures: never answer the synchronisation; stop a reply after `nibbles` (-1: never).
    void SetSynchronises(bool on);
    void StallReplyAfter(int nibbles);

    std::vector<Frame> Frames() const;
    void ClearFrames();
    int SyncRequests() const;
    uint8_t Control() const;
    Counts AccessCounts() const;
    void ResetCounts();
    // Every register access from now on, in order: "s", "d", "c" for reads of status, data
    // and control, "D=v" and "C=v" for writes, separated by blanks.
    void StartTrace();
    std::string Trace() const;

    uint8_t Read(traxisdrv::PortRegister reg);
    void Write(traxisdrv::PortRegister reg, uint8_t value);

private:
    enum class Phase { Idle, Receiving, Replying, Delivering };

    uint8_t Status();
    void WriteControl(uint8_t value);
    void FrameDone();
    void StartReply();
    void EndDelivery();
    uint8_t DeliveredByte() const;

    mutable std::mutex mutex_;
    Source source_;
    uint16_t batchSize_ = 16;
    int announceOverride_ = -1;
    bool autoCapture_ = true;
    bool synchronises_ = true;
    int stallAfter_ = -1;

    Phase phase_ = Phase::Idle;
    uint8_t data_ = 0;
    uint8_t control_ = 0;
    int pulses_ = 0;
    int syncRequests_ = 0;
    Counts counts_;
    bool tracing_ = false;
    std::string trace_;
    std::vector<Frame> frames_;

    // Frame reception.
    Frame rx_;
    uint8_t rxByte_ = 0;
    int rxBits_ = 0;
    bool bitLatched_ = false;
    bool ackPending_ = false;

    // Adapter state set by the commands.
    bool streamingClock_ = false;
    uint16_t lengthValue_ = 0;
    bool captured_ = false;
    bool streaming_ = false;
    uint32_t streamNext_ = 0;

    // Reply and delivery.
    bool replyReady_ = false;
    uint16_t replyValue_ = 0;
    int nibble_ = 0;
    bool blockDelivery_ = false;
    uint32_t deliveryBase_ = 0;
    uint16_t deliveryPairs_ = 0;
    int edges_ = 0;
};

#endif
