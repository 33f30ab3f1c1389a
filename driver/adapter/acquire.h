// SPDX-License-Identifier: GPL-3.0-or-later
// Adapter commands and the acquisition: frames for each setting, arming, the block read and
// the streaming step of the timer. Everything but StreamService expects InterruptLock() held.
#ifndef TRAXIS_DRIVER_ADAPTER_ACQUIRE_H
#define TRAXIS_DRIVER_ADAPTER_ACQUIRE_H

#include <cstdint>

#include "driver/levels.h"

namespace traxisdrv {

// Pure helpers for the values the frames carry (with the shared ones of levels.h).
uint8_t TriggerByte(int16_t levelByte, uint16_t source, int16_t mode);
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

// The adapter backend's setting and acquisition operations (they take InterruptLock()).
int16_t AdapterSetRange(int16_t channel, int16_t range);
int16_t AdapterSetCoupling(int16_t channel, int16_t coupling);
int16_t AdapterSetSweep(int16_t rateIndex);
int16_t AdapterSetCount(int16_t length);
int16_t AdapterSetTrigger(int16_t mode, int16_t level, int16_t source);
int16_t AdapterArm(int16_t delay);
int16_t AdapterCheckTrace();
uint16_t AdapterReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount);

} // namespace traxisdrv

#endif
