// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the configuration reader: any bytes are parsed safely; what it accepts, applied to a
// live document as Open CFG does, is saved as a file that it accepts again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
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
    ConfigValues values;
    std::string error;
    if (!ParseConfiguration(text, values, error)) {
        CheckErrorLine(error);
        return 0;
    }
    CTraxisDoc doc;
    doc.isLive = 1;
    documentState().liveDocument = &doc;
    documentState().currentDocument = &doc;
    InitSweepFromDriver(doc.sweepSettings);
    for (ChannelSettings &channel : doc.channelSettings)
        InitChannelFromDriver(channel);
    ApplyConfiguration(values, doc);
    const std::string saved = FormatConfiguration(doc);
    ConfigValues again;
    if (!ParseConfiguration(saved, again, error))
        std::abort(); // the program would write a file it refuses to load
    documentState().liveDocument = nullptr;
    documentState().currentDocument = nullptr;
    return 0;
}
