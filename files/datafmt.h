// SPDX-License-Identifier: GPL-3.0-or-later
// What the data-file readers and writers share: one reader and writer per format behind the
// dispatch of datafiles.h, the limit on samples, and the checks of a time column.
#ifndef TRAXIS_FILES_DATAFMT_H
#define TRAXIS_FILES_DATAFMT_H

#include <cstdint>
#include <string>
#include <vector>

#include "files/datafiles.h"

bool ReadCsv(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error);
bool ReadNpy(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error);
bool ReadWav(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error);
bool ReadSr(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error);
bool WriteSr(const std::string &path, const DataTable &table, std::string &error);

// "more than 67108864 samples per channel, the most a recording may hold".
std::string OverLimitReason();

// The note given once when a file holds more channels than the two shown.
std::string ChannelsLeftOutNote(const std::string &name, int channels, const std::string &what);

// Room for `samples` per channel in `rec` (its channel count set); false with the reason when
// memory runs out.
bool ReserveSamples(Recording &rec, uint64_t samples, std::string &why);

// Follows the time column of a file row by row: it must be finite and increase; at the end
// the start and the mean sample period are set in the recording.
class TimeColumn {
public:
    // False with the reason when `t` does not follow the times before it.
    bool Add(double t, std::string &why);
    // Sets rec.startSeconds and rec.samplePeriodSeconds; false with the reason when fewer
    // than two rows came.
    bool Finish(Recording &rec, std::string &why) const;

private:
    double first_ = 0.0, last_ = 0.0;
    uint64_t count_ = 0;
};

// A value read for a channel must be a finite number.
bool FiniteVolts(float v);

#endif
