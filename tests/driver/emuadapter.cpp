// SPDX-License-Identifier: GPL-3.0-or-later
#include "emuadapter.h"

using traxisdrv::PortRegister;

namespace {

// Places a 4-bit value on status bits 3, 5, 6 and 7 (bit 7 inverted at the connector).
uint8_t EncodeNibble(uint8_t v)
{
    // Bit 4 stays clear because Status() adds the toggle there. For example, 0 gives 0x80, 9 gives
    // 0x08 and 15 gives 0x68.
    uint8_t s = 0;
    if (v & 1)
        s |= 0x08;
    if (v & 2)
        s |= 0x20;
    if (v & 4)
        s |= 0x40;
    if (!(v & 8))
        s |= 0x80;
    return s;
}

class EmulatedPort final : public traxisdrv::PortBackend {
public:
    explicit EmulatedPort(EmulatedAdapter &adapter) : adapter_(adapter) {}
    uint8_t Read(PortRegister reg) override { return adapter_.Read(reg); }
    void Write(PortRegister reg, uint8_t value) override { adapter_.Write(reg, value); }

private:
    EmulatedAdapter &adapter_;
};

} // namespace

uint64_t EmulatedAdapter::Counts::Total() const
{
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i)
        total += reads[i] + writes[i];
    return total;
}

EmulatedAdapter::EmulatedAdapter()
    : source_([](uint32_t k) {
          // Pair 0 is (0, 255) and pair 1 is (1, 254); both bytes repeat after 256 pairs.
          return Pair{static_cast<uint8_t>(k), static_cast<uint8_t>(~k)};
      })
{
}

std::unique_ptr<traxisdrv::PortBackend> EmulatedAdapter::Connect()
{
    return std::make_unique<EmulatedPort>(*this);
}

void EmulatedAdapter::SetSource(Source source)
{
    // The source is later called from Read() with this mutex held, so it must not call back into
    // the adapter's locking methods.
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(source);
}

void EmulatedAdapter::SetBatchSize(uint16_t pairs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    batchSize_ = pairs;
}

void EmulatedAdapter::AnnounceNextBatch(uint16_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept as an int so that -1 can mean "no override" while 0 remains a count a test can
    // announce.
    announceOverride_ = count;
}

void EmulatedAdapter::SetAutoCapture(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    autoCapture_ = on;
}

void EmulatedAdapter::Capture()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Arming in block mode overwrites this flag with autoCapture_, so with automatic capture off,
    // call this after the arming command.
    captured_ = true;
}

void EmulatedAdapter::SetSynchronises(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    synchronises_ = on;
}

void EmulatedAdapter::StallReplyAfter(int nibbles)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stallAfter_ = nibbles;
}

std::vector<EmulatedAdapter::Frame> EmulatedAdapter::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void EmulatedAdapter::ClearFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
}

int EmulatedAdapter::SyncRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return syncRequests_;
}

uint8_t EmulatedAdapter::Control() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return control_;
}

EmulatedAdapter::Counts EmulatedAdapter::AccessCounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void EmulatedAdapter::ResetCounts()
{
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = Counts{};
}

void EmulatedAdapter::StartTrace()
{
    std::lock_guard<std::mutex> lock(mutex_);
    tracing_ = true;
    trace_.clear();
}

std::string EmulatedAdapter::Trace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

uint8_t EmulatedAdapter::Read(PortRegister reg)
{
    // Status(), WriteControl() and the helpers they call run under this lock and must not take it
    // again; the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.reads[static_cast<int>(reg)];
    if (tracing_) {
        if (!trace_.empty())
            trace_ += ' ';
        // The register's enum value indexes the letters as it does the counters: data, status,
        // control.
        trace_ += "dsc"[static_cast<int>(reg)];
    }
    switch (reg) {
    case PortRegister::Data:
        return data_;
    case PortRegister::Control:
        return control_;
    case PortRegister::Status:
        break;
    }
    return Status();
}

void EmulatedAdapter::Write(PortRegister reg, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.writes[static_cast<int>(reg)];
    if (tracing_) {
        if (!trace_.empty())
            trace_ += ' ';
        trace_ += "DSC"[static_cast<int>(reg)];
        trace_ += '=' + std::to_string(value);
    }
    if (reg == PortRegister::Data)
        data_ = value;
    else if (reg == PortRegister::Control)
        WriteControl(value);
}

uint8_t EmulatedAdapter::Status()
{
    // What the status lines mean depends on the phase. While receiving, bit 6 acknowledges a
    // latched command bit.
    switch (phase_) {
    case Phase::Receiving:
        return bitLatched_ ? 0xC0 : 0x80;
    case Phase::Replying: {
        bool stalled = stallAfter_ >= 0 && nibble_ >= stallAfter_;
        if (stalled) // the toggle line stays where the last nibble left it
            return nibble_ > 0 && (nibble_ - 1) % 2 == 0 ? 0x10 : 0x00;
        // The reply goes low byte first and low nibble first, with bit 4 set on even nibbles. A
        // reply of 0x1234 yields 4, 3, 2, 1, and the first reads as 0xD0.
        uint8_t byte = static_cast<uint8_t>(replyValue_ >> (8 * (nibble_ / 2)));
        uint8_t v = static_cast<uint8_t>(nibble_ % 2 == 0 ? byte & 0x0F : byte >> 4);
        return static_cast<uint8_t>(EncodeNibble(v) | (nibble_ % 2 == 0 ? 0x10 : 0x00));
    }
    case Phase::Delivering: {
        // Data bit 0 selects the half of the byte: set for the high nibble, clear for the low one.
        uint8_t byte = DeliveredByte();
        return EncodeNibble(static_cast<uint8_t>((data_ & 1) ? byte >> 4 : byte & 0x0F));
    }
    case Phase::Idle:
        break;
    }
    // A finished frame is acknowledged by exactly one idle read of 0x10; readiness, shown as 0x00,
    // can appear only from the next read on.
    if (ackPending_) {
        ackPending_ = false;
        return 0x10;
    }
    bool ready = streamingClock_ ? (streaming_ && (control_ & 1)) : captured_;
    return ready ? 0x00 : 0x10;
}

uint8_t EmulatedAdapter::DeliveredByte() const
{
    // Block delivery presents its first byte on the third edge, streaming on the first. Even
    // indexes are channel 1, odd ones channel 2, so in block mode edges 3 and 4 give the two
    // halves of pair 0.
    int index = edges_ - (blockDelivery_ ? 3 : 1);
    if (index < 0)
        return 0;
    Pair p = source_(deliveryBase_ + static_cast<uint32_t>(index / 2));
    return index % 2 == 0 ? p.ch1 : p.ch2;
}

void EmulatedAdapter::WriteControl(uint8_t value)
{
    uint8_t previous = control_;
    control_ = value;
    // This test must precede the pulse reset below, since 7 has bit 1 set and would clear the
    // count. It applies in every phase, so a synchronisation also abandons an unfinished frame,
    // reply or delivery.
    if (value == 7 && previous == 5 && pulses_ >= 8) {
        // Eight or more pulses, then the clock raised: the driver asks to synchronise.
        ++syncRequests_;
        pulses_ = 0;
        phase_ = synchronises_ ? Phase::Receiving : Phase::Idle;
        rx_.clear();
        rxBits_ = 0;
        rxByte_ = 0;
        bitLatched_ = false;
        return;
    }
    if (value & 2)
        pulses_ = 0;
    else if (value == 5 && previous == 4)
        ++pulses_;

    switch (phase_) {
    case Phase::Receiving:
        if (!(value & 2)) {
            bitLatched_ = false;
            // The low four bits of the second byte count the bytes that follow: 2 there means a
            // frame of four. Completion is checked only with the clock low, so the last bit's
            // acknowledgement stays visible until then.
            if (rx_.size() >= 2 && rx_.size() == 2u + (rx_[1] & 0x0F))
                FrameDone();
        } else if (!(previous & 2)) {
            // Clock rising: control bit 0 carries the inverted command bit.
            rxByte_ = static_cast<uint8_t>(rxByte_ | ((value & 1) ? 0 : 1) << rxBits_);
            bitLatched_ = true;
            // Bits arrive least significant first, and a byte joins the frame only once all eight
            // are in.
            if (++rxBits_ == 8) {
                rx_.push_back(rxByte_);
                rxByte_ = 0;
                rxBits_ = 0;
            }
        }
        break;
    case Phase::Replying: {
        // The driver acknowledges even nibbles with 5 and odd ones with 7. Repeating the same
        // value does not advance, and a stalled reply ignores both.
        uint8_t ack = nibble_ % 2 == 0 ? 5 : 7;
        bool stalled = stallAfter_ >= 0 && nibble_ >= stallAfter_;
        if (!stalled && value == ack && previous != ack) {
            if (++nibble_ == 4) {
                phase_ = Phase::Delivering;
                edges_ = 0;
            }
        }
        break;
    }
    case Phase::Delivering:
        // Only rising edges of bit 3 advance the delivery; writing 4, or 5 directly after 7, ends
        // it.
        if ((value & 8) && !(previous & 8))
            ++edges_;
        else if (value == 4 || (value == 5 && previous == 7))
            EndDelivery();
        break;
    case Phase::Idle:
        if (value == 7 && previous == 5 && replyReady_)
            StartReply();
        break;
    }
}

void EmulatedAdapter::FrameDone()
{
    frames_.push_back(rx_);
    // Reception stops here, so the next frame needs a new synchronisation.
    phase_ = Phase::Idle;
    ackPending_ = true;
    const Frame &f = frames_.back();
    uint8_t code = f[0] & 0x1F;
    // Any command ends a running stream and withdraws a pending reply; the branches below
    // re-enable what they need.
    streaming_ = false;
    replyReady_ = false;
    if (code == 1 && f.size() == 4) {
        // The length is little-endian: bytes 0x00, 0x04 give 1024.
        lengthValue_ = static_cast<uint16_t>(f[2] | f[3] << 8);
    } else if (code == 2 && f.size() >= 2) {
        streamingClock_ = !(f[1] & 0x10);
    } else if (code == 5) {
        replyReady_ = true;
        // Without a capture the reply announces zero pairs.
        replyValue_ = captured_ ? lengthValue_ : 0;
        blockDelivery_ = true;
        deliveryBase_ = 0;
    } else if (code == 7) {
        if (streamingClock_) {
            streaming_ = true;
            streamNext_ = 0;
            replyReady_ = true;
        } else {
            captured_ = autoCapture_;
        }
    }
}

void EmulatedAdapter::StartReply()
{
    if (streamingClock_) {
        // An override serves one announcement, then the batch size applies again. The batch starts
        // at the pair where the previous one stopped.
        replyValue_ = announceOverride_ >= 0 ? static_cast<uint16_t>(announceOverride_)
                                             : batchSize_;
        announceOverride_ = -1;
        blockDelivery_ = false;
        deliveryBase_ = streamNext_;
    }
    deliveryPairs_ = replyValue_;
    nibble_ = 0;
    phase_ = Phase::Replying;
    // A block reply is given once per command, while a stream stays ready to announce batch after
    // batch.
    if (!streamingClock_)
        replyReady_ = false;
}

void EmulatedAdapter::EndDelivery()
{
    // A stream advances by the pairs actually clocked out, two edges each, not by the count
    // announced: 32 edges move it 16 pairs, and 5 edges move it 2, so the half-read pair comes
    // again.
    if (!blockDelivery_)
        streamNext_ += static_cast<uint32_t>(edges_ / 2);
    phase_ = Phase::Idle;
    edges_ = 0;
}
