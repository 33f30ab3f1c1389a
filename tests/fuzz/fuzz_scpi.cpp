// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the remote-control session: any bytes from a client, in any pieces, are run safely
// against a live document; the replies are whole lines and the error queue stays bounded.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "fuzz_driver.h"
#include "remote/scpiinstrument.h"
#include "remote/scpisession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseSimulatedDriverDescription();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CTraxisDoc doc;
    doc.OnNewDocument();
    documentState().currentDocument = &doc;
    InitSweepFromDriver(doc.sweepSettings);
    for (int i = 0; i < 2; ++i) {
        doc.channelSettings[i].channelIndex = static_cast<int16_t>(i);
        InitChannelFromDriver(doc.channelSettings[i]);
    }
    {
        ScpiInstrument instrument{ScpiHost{}};
        // A completed sweep to read back, of the pattern the first bytes give.
        doc.samplesRead[0] = doc.samplesRead[1] = doc.sweepSettings.sweepLength;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < doc.sweepSettings.sweepLength; ++i)
                doc.sampleBuffers[c][static_cast<size_t>(i)] =
                    static_cast<int16_t>(size ? data[static_cast<size_t>(i) % size] - 128 : 0);
        instrument.TakeSweep(doc);
        ScpiSession session(instrument);
        // The bytes in pieces whose lengths the input itself gives.
        const std::string_view input(reinterpret_cast<const char *>(data), size);
        size_t at = 0, piece = 1;
        while (at < input.size()) {
            const size_t n = std::min(input.size() - at, piece);
            session.Receive(input.substr(at, n));
            piece = piece * 3 % 97 + 1;
            at += n;
            if (session.Waiting()) {
                sweepCycle().holdMask = HOLD_WAITING; // nothing pending any more
                session.Resume();
            }
            const std::string_view out = session.Output();
            if (!out.empty() && out.back() != '\n')
                std::abort(); // a reply cut short
            session.Consume(out.size());
        }
        if (session.errors.Size() > ScpiErrorQueue::kCapacity)
            std::abort();
    }
    sweepCycle().Reset();
    settingsState().Reset();
    documentState().currentDocument = nullptr;
    return 0;
}
