// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes one data-file reader (the format is chosen when the target is built): any bytes are
// read safely; a file it rejects gives one error line, one it accepts gives a recording of one
// or two equally long channels of finite volts at a finite period, which opens as a document
// whose every sweep can be shown.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "acquisition/traxidoc.h"
#include "files/bytesource.h"
#include "files/datafiles.h"
#include "files/recorded.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseSimulatedDriverDescription();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const MemorySource source(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.file");
    auto rec = std::make_shared<Recording>();
    std::vector<std::string> notes;
    std::string error;
    if (!ReadRecording(source, TRAXIS_FUZZ_FORMAT, *rec, notes, error)) {
        CheckErrorLine(error);
        if (rec->Samples() != 0)
            std::abort(); // a rejected file left a recording behind
        return 0;
    }
    for (const std::string &note : notes)
        CheckErrorLine(note);
    if (rec->channels < 1 || rec->channels > 2 || rec->Samples() < 1 || rec->Samples() > kMaxRecordingSamples ||
        (rec->channels == 2 && rec->volts[1].size() != rec->volts[0].size()) ||
        !(rec->samplePeriodSeconds > 0) || !std::isfinite(rec->samplePeriodSeconds))
        std::abort();
    for (int c = 0; c < rec->channels; ++c)
        for (const float v : rec->volts[c])
            if (!std::isfinite(v))
                std::abort();
    CTraxisDoc doc;
    TakeRecording(doc, rec, notes);
    for (int32_t k = 0; k < RecordedSweepCount(doc); ++k) {
        if (!ShowRecordedSweep(doc, k) || doc.sweepSettings.sweepLength < 1 ||
            doc.samplesRead[0] != doc.sweepSettings.sweepLength ||
            static_cast<size_t>(doc.samplesRead[0]) > doc.sampleBuffers[0].size())
            std::abort();
    }
    return 0;
}
