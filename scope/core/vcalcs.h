// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform measurements of one channel of a sweep (RMS, DC, peaks, dB level, period,
// frequency), the records that hold them, and the number formats with unit prefixes that the
// scope and spectrum views share. Plain functions over plain data: they know no document.
#ifndef TRAXIS_SCOPE_VCALCS_H
#define TRAXIS_SCOPE_VCALCS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Counts constructions so that records made in pairs get channels 0 and 1.
int16_t NextMeasurementChannel();

struct MeasurementRecord {
    int16_t channel;       // 0 = CH 1, 1 = CH 2
    float rmsVolts = 0.0f;
    float dcVolts = 0.0f;
    float peakToPeakVolts = 0.0f;
    float peakVolts = 0.0f;
    float minVolts = 0.0f;
    float levelDb = 0.0f;  // dBm into referenceOhms
    float periodSeconds = 0.0f;
    float frequencyHz = 0.0f;
    float referenceOhms = 600.0f;
    int16_t sampleCount = 500; // samples the last measurement covered

    MeasurementRecord() : channel(NextMeasurementChannel()) {}
};

// The live document's measurements of its latest sweep: element 0 channel 1, 1 channel 2.
std::array<MeasurementRecord, 2> &liveMeasurements();
// Back to freshly constructed records (channels 0 and 1).
void ResetLiveMeasurements();

// What a measurement needs besides the samples.
struct MeasureInput {
    int32_t sweepLength = 500;
    int32_t displayLoc = 0;
    int32_t samplePeriodNs = 2000000;
    uint16_t fullScaleMv = 30000; // of the selected range
    int16_t probeFactor = 1;
    float offsetVolts = 0.0f;
    int32_t codeCount = 256;
    int32_t available = 0; // valid samples in the buffer, from index 0
};

// Measures the stretch of `sweepLength` samples from `displayLoc` x 50, cut off where the
// valid samples end (sampleCount then tells how many were measured; 0 when none).
void MeasureSamples(MeasurementRecord &record, const int16_t *samples, const MeasureInput &in);

// The same figures of a stretch of voltages (the voltage of an inverted or summed channel):
// no offset is added, and the period is searched only when the swing exceeds minSwingVolts.
void MeasureVolts(MeasurementRecord &record, const float *volts, const MeasureInput &in,
                  float minSwingVolts);

// Formatting: each writes one number with its unit into `text` (at most size - 1 characters
// and a terminating zero) and returns the text as a string too.
std::string FormatTime(float value);
std::string FormatFrequency(float value);
std::string FormatVolts(float value);
std::string FormatDecibels(float value);
std::string FormatMilliwatts(float value);
void FormatTime(char *text, std::size_t size, float value);
void FormatFrequency(char *text, std::size_t size, float value);
void FormatVolts(char *text, std::size_t size, float value);
void FormatDecibels(char *text, std::size_t size, float value);
void FormatMilliwatts(char *text, std::size_t size, float value);

#endif
