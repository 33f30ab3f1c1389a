// SPDX-License-Identifier: GPL-3.0-or-later
// Adapter commands and the acquisition: frames for each setting, arming, the block read and
// the streaming step of the timer. Everything but StreamService expects InterruptLock() held.
#ifndef TRAXIS_DRIVER_ACQUIRE_H
#define TRAXIS_DRIVER_ACQUIRE_H

#include <cstdint>

namespace traxisdrv {

// Pure helpers for the values the frames carry.
int16_t TriggerLevelByte(int16_t levelPercent);
uint8_t TriggerByte(int16_t levelByte, uint16_t source, int16_t mode);
uint16_t StreamingDivider(int32_t intervalNs);
uint8_t BlockDivider(int32_t intervalNs);

void SendFrontEnd();
void SendTrigger();
void SendSweepLength();
// Sample clock in streaming or block form, then the sweep length.
void SendSampleClock(bool blockForm);
void SendArm();
// The arming done by TRIGCAPDLY.
void Arm(int16_t delay);

// Reads a captured sweep into the staging buffer; returns the pairs read.
uint16_t BlockRead();
uint16_t StreamPoll();
// The timer's streaming step; takes InterruptLock() itself.
void StreamService();

} // namespace traxisdrv

#endif
