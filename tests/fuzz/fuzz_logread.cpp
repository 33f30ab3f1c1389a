// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the log reader: any bytes are read safely into a document that is not live; a file it
// rejects leaves the document as it was, one it accepts gives buffers that hold the samples
// the document says it has.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acquisition/traxidoc.h"
#include "files/logfiles.h"
#include "files/wconfig.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseSimulatedDriverDescription();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CTraxisDoc doc;
    const std::string before = FormatConfiguration(doc);
    std::string error;
    if (ReadLogText(doc, text, "fuzz.log", &error) == 0) {
        CheckErrorLine(error);
        if (FormatConfiguration(doc) != before || doc.samplesRead[0] != 0 || doc.samplesRead[1] != 0)
            std::abort(); // a rejected file changed the document
        return 0;
    }
    for (int c = 0; c < 2; ++c)
        if (doc.samplesRead[c] < 0 ||
            static_cast<size_t>(doc.samplesRead[c]) > doc.sampleBuffers[c].size())
            std::abort();
    if (doc.samplesRead[0] != doc.sweepSettings.sweepLength)
        std::abort();
    return 0;
}
