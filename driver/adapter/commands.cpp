// SPDX-License-Identifier: GPL-3.0-or-later
// Command frames to the adapter and the setting exports that send them.
#include "driver/adapter/acquire.h"
#include "driver/drvstate.h"
#include "driver/adapter/link.h"
#include "driver/adapter/portio.h"

namespace traxisdrv {

namespace {

uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// A setting: no stream may run across it, and the adapter is no longer armed.
void SendSetting(int length)
{
    // The stream flag has to be cleared before the frame goes out, because SendCommand takes its
    // closing control level from it. The status becomes -1 whatever SendCommand returns, so a new
    // arming is needed after each setting.
    DriverState &s = State();
    s.streamEnable = 0;
    SendCommand(s.frame, length);
    s.acquisitionStatus = -1;
}

using Guard = std::lock_guard<std::mutex>;

} // namespace

// Packs three settings into one byte: the level keeps its upper five bits, and the low three are
// freed for source and mode. Level 0x87 with source 2 and mode 1 gives 0x80 | 0x02 | 0x04 = 0x86.
uint8_t TriggerByte(int16_t levelByte, uint16_t source, int16_t mode)
{
    uint8_t b = static_cast<uint8_t>(levelByte & 0xF8);
    b |= static_cast<uint8_t>(source & 1);
    if (source >= 2)
        b |= 0x02;
    if (mode == 1)
        b |= 0x04;
    return b;
}

uint8_t BlockDivider(int32_t intervalNs)
{
    // Whole microseconds, with the quotients below 3 sent one lower: 1000 ns gives 0, 2000 ns
    // gives 1, but 5000 ns stays 5. Only the low byte reaches the frame.
    uint16_t divider = static_cast<uint16_t>(intervalNs / 1000);
    if (divider < 3)
        divider = static_cast<uint16_t>(divider - 1);
    return Lo(divider);
}

void SendFrontEnd()
{
    // Range and coupling share this one byte, so a change of either sends both again.
    DriverState &s = State();
    s.frame[0] = 0x24;
    s.frame[1] = 0x01;
    s.frame[2] = s.frontEndByte;
    SendSetting(3);
}

void SendTrigger()
{
    DriverState &s = State();
    s.frame[0] = 0x23;
    s.frame[1] = 0x01;
    s.frame[2] = TriggerByte(s.triggerLevelByte, s.triggerSource, s.triggerMode);
    SendSetting(3);
}

void SendSweepLength()
{
    DriverState &s = State();
    // A block sweep is sent as the length plus one, low byte first: a sweepLength of 1023 goes out
    // as 0x00, 0x04. Zero is sent while streaming.
    uint16_t value = s.streamingMode ? 0 : static_cast<uint16_t>(s.sweepLength + 1);
    s.frame[0] = 0x21;
    s.frame[1] = 0x02;
    s.frame[2] = Lo(value);
    s.frame[3] = Hi(value);
    SendSetting(4);
}

void SendSampleClock(bool blockForm)
{
    DriverState &s = State();
    // The interval comes from s.rateIndex, which must be set beforehand. The form of the clock
    // frame follows blockForm, while the length frame that ends this method follows
    // s.streamingMode.
    int32_t interval = SweepTable()[s.rateIndex];
    s.frame[0] = 0x22;
    if (!blockForm) {
        uint16_t divider = StreamingDivider(interval);
        s.frame[1] = 0x02;
        s.frame[2] = Lo(divider);
        s.frame[3] = Hi(divider);
    } else {
        s.frame[1] = 0x12;
        s.frame[2] = 0x00;
        s.frame[3] = BlockDivider(interval);
    }
    SendSetting(4);
    SendSweepLength();
}

void SendArm()
{
    // Goes to SendCommand directly, since SendSetting would clear the stream flag and mark the
    // adapter as not armed. The flag is set before the call so that the last control write of the
    // frame leaves the line at the streaming level.
    DriverState &s = State();
    s.frame[0] = 0x27;
    s.frame[1] = s.triggerMode != 0 ? 0x12 : 0x02;
    s.frame[2] = Lo(static_cast<uint16_t>(s.lastDelay));
    s.frame[3] = Hi(static_cast<uint16_t>(s.lastDelay));
    if (s.streamingMode == 1) {
        s.streamEnable = 1;
        s.firstReadyPending = 1;
    } else {
        s.streamEnable = 0;
    }
    SendCommand(s.frame, 4);
}

void Arm(int16_t delay)
{
    DriverState &s = State();
    // The staging position restarts at 0, so the first pair of the new acquisition lands at the
    // start of the buffer.
    s.writeIndex = 0;
    s.acquisitionStatus = 0;
    s.lastDelay = delay;
    SendArm();
}

int16_t AdapterSetRange(int16_t channel, int16_t range)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    s.frontEndByte = FrontEndWithRange(s.frontEndByte, channel, range);
    SendFrontEnd();
    return 0;
}

int16_t AdapterSetCoupling(int16_t channel, int16_t coupling)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    s.frontEndByte = FrontEndWithCoupling(s.frontEndByte, channel, coupling);
    SendFrontEnd();
    return 0;
}

int16_t AdapterSetSweep(int16_t rateIndex)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    // A negative index would address outside the table: ignored like one past the end.
    if (rateIndex >= 0 && rateIndex < Config().sweepRateCount)
        s.rateIndex = rateIndex;
    // An index that was refused leaves the previous rate in place, and its clock frames are sent
    // again.
    int32_t interval = SweepTable()[s.rateIndex];
    if (s.rateIndex < Config().firstBlockRate) {
        // The mode is set before the clock is sent, so the sweep length frame that follows already
        // carries 0.
        s.streamingMode = 1;
        s.streamDivider = StreamingDivider(interval);
        SendSampleClock(false);
    } else {
        OutControl(4);
        // The first clock frame goes out while the old mode still sets the sweep length.
        SendSampleClock(true);
        // Coming from streaming, the first pass sent length 0; this second one sends sweepLength +
        // 1.
        s.streamingMode = 0;
        SendSampleClock(true);
    }
    return 0;
}

int16_t AdapterSetCount(int16_t length)
{
    Guard lock(InterruptLock());
    // The length is kept even while streaming, when the frame carries 0, and goes out with the
    // next change to a block rate.
    State().sweepLength = static_cast<uint16_t>(length);
    SendSweepLength();
    return 0;
}

int16_t AdapterSetTrigger(int16_t mode, int16_t level, int16_t source)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    // The mode is also used by SendArm, where any non-zero value changes the frame, whereas
    // TriggerByte sets its bit for mode 1 alone.
    s.triggerMode = mode;
    s.triggerLevelByte = TriggerLevelByte(level);
    s.triggerSource = static_cast<uint16_t>(source);
    SendTrigger();
    return 0;
}

int16_t AdapterArm(int16_t delay)
{
    Guard lock(InterruptLock());
    Arm(delay);
    return 0;
}

} // namespace traxisdrv
