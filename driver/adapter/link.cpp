// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/adapter/link.h"

#include "driver/drvstate.h"
#include "driver/adapter/portio.h"

namespace traxisdrv {

namespace {

// The wait is bounded by a number of reads, so an adapter that does not answer cannot hang the
// caller. With no port open the status reads 0xFF, which never matches the 0x80 wanted under mask
// 0xC0, and SendCommand gives up.
bool PollStatus(int polls, uint8_t mask, uint8_t want)
{
    for (int i = 0; i < polls; ++i) {
        if ((InStatus() & mask) == want)
            return true;
    }
    return false;
}

// The stream is staged in a ring that wraps at RING_WRAP. A block read holds one whole
// captured sweep, so it uses every position of the buffer: wrapping it at RING_WRAP would put
// the last pair of a full-length sweep over its first one.
constexpr uint16_t kBlockWrap = kStagingPairs;

// Staging position for the next pair: positions stay below `wrap` even when more pairs than
// that were counted in since the last hand-over.
uint16_t FirstPosition(uint16_t wrap) { return static_cast<uint16_t>(State().writeIndex % wrap); }

void Advance(uint16_t &pos, uint16_t wrap)
{
    if (++pos >= wrap)
        pos = 0;
}

} // namespace

void SettlePause()
{
    // A fixed number of reads, independent of loopsPerTick, unlike PortDelay.
    for (int i = 0; i < SETTLE_READS; ++i)
        InData();
}

// Synchronises first, with up to five rounds of eight pulses on control bit 0, then shifts the
// frame out bit by bit. Returns -1, with the control lines back at 4, if no round is answered; no
// frame byte has been sent then.
int16_t SendCommand(uint8_t *frame, int length)
{
    DriverState &s = State();
    OutControl(4);
    PortDelay(100);
    OutData(1);
    PortDelay(35);
    bool synchronised = false;
    for (int attempt = 0; attempt < 5 && !synchronised; ++attempt) {
        for (int pulse = 0; pulse < 8; ++pulse) {
            OutControl(5);
            PortDelay(35);
            OutControl(4);
            PortDelay(35);
        }
        // This changes the caller's buffer. Frames that start with 0x21 to 0x27 already have the
        // bit set.
        frame[0] |= 0x20;
        OutControl(5);
        PortDelay(35);
        OutControl(7);
        PortDelay(35);
        synchronised = PollStatus(HANDSHAKE_POLLS, 0xC0, 0x80);
    }
    if (!synchronised) {
        OutControl(4);
        return -1;
    }
    // Control bit 0 carries the data, bit 1 clocks it, and bit 2 stays high throughout.
    uint8_t e = 5;
    for (int i = 0; i < length; ++i) {
        // Bytes go out inverted, lowest bit first: 0x24 becomes 0xDB and is sent as 1, 1, 0, 1, 1,
        // 0, 1, 1.
        uint8_t w = static_cast<uint8_t>(~frame[i]);
        PortDelay(35);
        for (int bit = 0; bit < 8; ++bit) {
            e = static_cast<uint8_t>((e & 0xFE) | (w & 1));
            OutControl(e);
            PortDelay(12);
            InStatus();
            w = static_cast<uint8_t>(w >> 1);
            OutControl(static_cast<uint8_t>(e | 2));
            PortDelay(35);
            PollStatus(HANDSHAKE_POLLS, 0xC0, 0xC0);
        }
    }
    // Ends at 5 when a stream is enabled and at 4 otherwise, which is why streamEnable must be
    // settled before the call.
    OutControl(static_cast<uint8_t>((e & 0xFC) | (s.streamEnable ? 1 : 0)));
    PollStatus(HANDSHAKE_POLLS, 0x10, 0x10);
    PortDelay(35);
    return 0;
}

// The adapter announces each nibble by toggling status bit 4, and the driver answers by toggling
// control bit 1. The low nibble of a byte comes first, so 4 then 3 makes 0x34. Returns -1 at the
// first toggle that does not come.
int16_t ReadReply(int nibbles)
{
    DriverState &s = State();
    // The reply buffer holds two bytes.
    if (nibbles > 4)
        nibbles = 4;
    int16_t pause = s.streamingMode ? 5 : 2;
    OutControl(7);
    InData();
    OutData(1);
    // Only the bytes asked for are cleared, so after a reply of two nibbles the second byte is
    // still the old one. ReplyCount needs a reply of four.
    for (int i = 0; i < (nibbles + 1) / 2; ++i)
        s.reply[i] = 0;
    uint8_t expect = 0;
    for (int i = 0; i < nibbles; ++i) {
        PortDelay(pause);
        bool toggled = false;
        for (int poll = 0; poll < REPLY_POLLS && !toggled; ++poll)
            toggled = (InStatus() & 0x10) != expect;
        if (!toggled)
            return -1;
        PortDelay(pause);
        // Read again after the pause, so the value is not taken from the read that first saw the
        // toggle.
        uint8_t status = InStatus();
        expect ^= 0x10;
        OutControl(expect == 0x10 ? 5 : 7);
        uint8_t value = LowNibble(status);
        if (i % 2 == 0)
            s.reply[i / 2] = value;
        else
            s.reply[i / 2] = static_cast<uint8_t>(s.reply[i / 2] | (value << 4));
    }
    PortDelay(5);
    return 0;
}

uint16_t ReplyCount()
{
    const DriverState &s = State();
    // Low byte first: 0x34, 0x02 gives 0x0234, or 564.
    return static_cast<uint16_t>(s.reply[0] | (s.reply[1] << 8));
}

uint8_t ReadyLine()
{
    DriverState &s = State();
    // After a stream is armed, the first low level seen here costs one short delay before the line
    // is read again. The flag stays set while the line is high.
    if (s.firstReadyPending && (InStatus() & 0x10) == 0) {
        PortDelay(5);
        s.firstReadyPending = 0;
    }
    return static_cast<uint8_t>(InStatus() & 0x10);
}

uint16_t ReadBlock(uint16_t count)
{
    StagingBuffer &staging = Staging();
    OutData(1);
    OutData(1);
    // The start comes from writeIndex, which is not moved here; that is left to the caller.
    uint16_t pos = FirstPosition(kBlockWrap);
    InStatus();
    OutControl(7);
    if (count > 0) {
        // Two start pulses.
        InStatus();
        OutControl(15);
        InStatus();
        OutControl(7);
        InStatus();
        OutControl(15);
        InStatus();
        OutControl(7);
        InStatus();
        // There is no handshake per sample: the order of reads and writes is the protocol. Status
        // reads whose value is dropped still take a bus cycle and space out the writes, so they
        // cannot be removed.
        for (uint16_t k = 0; k < count; ++k) {
            InStatus();
            OutData(0);
            InStatus();
            OutControl(15);
            uint8_t lo = InStatus();
            OutData(1);
            InStatus();
            uint8_t hi = InStatus();
            OutControl(7);
            // The low half is read with data at 0, the high half with data at 1. Status 0xA8 then
            // 0x00 gives 0x03 | 0x80 = 0x83.
            staging.channel[0][pos] = SampleByte(lo, hi);
            InStatus();
            InStatus();
            OutData(0);
            InStatus();
            OutControl(15);
            // Channel 1 takes one more status read than channel 0 before its low half.
            InStatus();
            lo = InStatus();
            OutData(1);
            InStatus();
            hi = InStatus();
            OutControl(7);
            staging.channel[1][pos] = SampleByte(lo, hi);
            Advance(pos, kBlockWrap);
            InStatus();
        }
    }
    InStatus();
    OutControl(5);
    PortDelay(35);
    OutControl(4);
    PortDelay(5);
    return count;
}

uint16_t ReadStream(uint16_t count)
{
    const DriverState &s = State();
    StagingBuffer &staging = Staging();
    // Control bit 1 stays high during a running stream, giving 7 and strobe 15; otherwise they are
    // 5 and 13.
    uint8_t c = s.streamEnable == 1 ? 7 : 5;
    uint8_t strobe = static_cast<uint8_t>(c + 8);
    OutData(1);
    InStatus();
    uint16_t pos = FirstPosition(RING_WRAP);
    OutControl(c);
    InStatus();
    for (uint16_t k = 0; k < count; ++k) {
        InStatus();
        for (int ch = 0; ch < 2; ++ch) {
            OutData(0);
            InStatus();
            OutControl(strobe);
            uint8_t lo = InStatus();
            OutData(1);
            InStatus();
            uint8_t hi = InStatus();
            OutControl(c);
            staging.channel[ch][pos] = SampleByte(lo, hi);
            if (ch == 0)
                InStatus();
        }
        Advance(pos, RING_WRAP);
        InStatus();
    }
    PortDelay(2);
    // Returns to the same resting level that SendCommand leaves: 5 with the stream running, 4
    // without.
    OutControl(s.streamEnable == 1 ? 5 : 4);
    PortDelay(2);
    return count;
}

} // namespace traxisdrv
