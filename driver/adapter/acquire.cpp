// SPDX-License-Identifier: GPL-3.0-or-later
// Collecting a sweep: the block read, the timer's streaming step, CHK_TRACE and the hand-over
// of staged pairs to the caller.
#include <algorithm>

#include "driver/adapter/acquire.h"
#include "driver/drvstate.h"
#include "driver/adapter/link.h"
#include "driver/adapter/portio.h"

namespace traxisdrv {

using Guard = std::lock_guard<std::mutex>;

uint16_t BlockRead()
{
    DriverState &s = State();
    s.frame[0] = 0x25;
    s.frame[1] = 0x00;
    // Sent with streamEnable set, so the frame leaves control 5 for the reply.
    s.streamEnable = 1;
    SendCommand(s.frame, 2);
    s.streamEnable = 0;
    for (int i = 0; i < 4; ++i)
        SettlePause();
    if (ReadReply(4) == -1)
        s.acquisitionStatus = -1;
    uint16_t n = ReplyCount();
    if (n > s.sweepLength)
        n = s.sweepLength;
    if (n > 0)
        ReadBlock(n);
    return n;
}

uint16_t StreamPoll()
{
    DriverState &s = State();
    if (ReadyLine() == 0x10)
        return 0;
    if (ReadReply(4) == -1)
        s.acquisitionStatus = -2;
    uint16_t n = ReplyCount();
    if (n > STREAM_BATCH_LIMIT) {
        s.acquisitionStatus = -2;
        n = 0;
    }
    if (n > s.sweepLength)
        n = s.sweepLength;
    if (n > 0)
        ReadStream(n);
    else
        OutControl(s.streamEnable == 1 ? 5 : 4);
    PortDelay(2);
    return n;
}

void StreamService()
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    if (s.readBusy || s.streamEnable == 0 || s.streamingMode != 1)
        return;
    if (s.writeIndex < s.sweepLength) {
        if (s.streamServiceActive)
            return;
        s.streamServiceActive = 1;
        s.writeIndex = static_cast<uint16_t>(s.writeIndex + StreamPoll());
        s.streamServiceActive = 0;
    } else {
        // A sweep that faulted on the way stays faulted: the next poll re-arms it rather
        // than handing over pairs read from a batch that went wrong.
        if (s.acquisitionStatus != -2)
            s.acquisitionStatus = 1;
        OutControl(4);
    }
}

int16_t AdapterCheckTrace()
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    if (s.streamingMode) {
        if (s.acquisitionStatus == -2) {
            OutControl(4);
            Arm(s.lastDelay);
        }
        return s.acquisitionStatus;
    }
    if (ReadyLine() == 0x10)
        return 0;
    if (ReadyLine() == 0 && s.acquisitionStatus == 0) {
        s.writeIndex = static_cast<uint16_t>(s.writeIndex + BlockRead());
        s.acquisitionStatus = 1;
    }
    return 2;
}

uint16_t AdapterReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    DriverState &s = State();
    uint16_t n;
    {
        // The flag keeps the timer's streaming step out while the pairs are copied.
        Guard lock(InterruptLock());
        s.readBusy = 1;
        n = s.writeIndex;
        if (n == 0) {
            s.readBusy = 0;
            return 0;
        }
    }
    // Never past the staging buffer, whatever was counted in; no destination, no copy.
    uint16_t count = std::min<uint16_t>(maxCount, n);
    count = std::min<uint16_t>(count, static_cast<uint16_t>(kStagingPairs));
    if (!dest1 || !dest2)
        count = 0;
    const StagingBuffer &staging = Staging();
    for (uint16_t i = 0; i < count; ++i) {
        dest1[i] = static_cast<int16_t>(staging.channel[0][i] - 128);
        dest2[i] = static_cast<int16_t>(staging.channel[1][i] - 128);
    }
    Guard lock(InterruptLock());
    s.writeIndex = 0;
    s.readBusy = 0;
    return count;
}

} // namespace traxisdrv
