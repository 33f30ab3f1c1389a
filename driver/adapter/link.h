// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter link on the printer port: command frames sent bit by bit on the control lines,
// replies and samples read as 4-bit halves on the status lines. Callers hold InterruptLock()
// where the protocol needs the timer kept out.
#ifndef TRAXIS_DRIVER_ADAPTER_LINK_H
#define TRAXIS_DRIVER_ADAPTER_LINK_H

#include <cstdint>

namespace traxisdrv {

constexpr int HANDSHAKE_POLLS = 1400;
constexpr int REPLY_POLLS = 1000;
constexpr int SETTLE_READS = 50;

// The 4-bit value on status bits 3, 5, 6 and 7 (bit 7 inverted at the connector).
constexpr uint8_t LowNibble(uint8_t s)
{
    return static_cast<uint8_t>(((((s & 0xE8) + 8) >> 4) ^ 0x08) & 0x0F);
}
// The same value placed in bits 4-7.
constexpr uint8_t HighNibble(uint8_t s)
{
    return static_cast<uint8_t>((((s & 0xEF) + 8) & 0xF0) ^ 0x80);
}
constexpr uint8_t SampleByte(uint8_t lo, uint8_t hi)
{
    return static_cast<uint8_t>(LowNibble(lo) | HighNibble(hi));
}

int16_t SendCommand(uint8_t *frame, int length);
int16_t ReadReply(int nibbles);
uint8_t ReadyLine();
uint16_t ReadBlock(uint16_t count);
uint16_t ReadStream(uint16_t count);
void SettlePause();

// The last reply as a 16-bit count.
uint16_t ReplyCount();

} // namespace traxisdrv

#endif
