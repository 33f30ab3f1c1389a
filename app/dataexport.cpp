// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dataexport.h"

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/recorded.h"
#include "scope/readouts.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/core/wspecvw_plot.h"
#include "spectrum/wspecvw.h"

// Turns a spectrum window's bins into a table with one column per active channel and writes it to
// a data file. ExportSpectrum settles the format first, so a wrong extension costs no computing,
// then has SpectrumTable fill the table and passes it to the writer. The columns are bare pointers
// into the caller's `storage` vectors, which must therefore outlive the table's use. A refusal
// comes back as a short reason, to which ExportSpectrum adds the path.
bool SpectrumTable(CWspecView &view, DataTable &table, std::vector<float> (&storage)[2], std::string &why)
{
    CTraxisDoc *doc = view.GetDocument();
    if (doc == nullptr) {
        why = "the window shows no document";
        return false;
    }
    // Refused only while both channels are short of the sweep length; one full channel is enough
    // to go on.
    if (doc == documentState().liveDocument && doc->samplesRead[0] < doc->sweepSettings.sweepLength &&
        doc->samplesRead[1] < doc->sweepSettings.sweepLength) {
        why = "no spectrum until the sweep is complete";
        return false;
    }
    table = DataTable();
    table.firstName = "frequency_Hz";
    const int16_t shown = readoutState().readoutChannel & 1;
    const char *unit = view.dbScale ? "_dBm" : "_mW";
    SpectrumCalculator own;
    own.setExponent(view.exponentSetting);
    own.setWindow(view.windowSetting);
    std::vector<int16_t> scratch;
    for (int16_t c = 0; c < 2; ++c) {
        if (doc->channelSettings[c].channelMode == 0)
            continue;
        const SpectrumCalculator *calc = &spectrumCalculator();
        // The shared calculator serves only the readout channel, and only while the view holds its
        // spectrum. `own` is reused for either channel, so its bins are copied out before the next
        // pass.
        if (c != shown || !view.HoldsItsSpectrum()) {
            ChannelSettings settings = doc->channelSettings[c];
            ApplySpectrumScaling(own, settings, hardwareSelection().codeCount);
            own.compute(SpectrumInputBlock(*doc, c, static_cast<int32_t>(doc->sweepSettings.displayLoc) * 50,
                                           own.fftSize, scratch));
            calc = &own;
        }
        storage[c].resize(static_cast<size_t>(calc->binCount));
        for (int k = 0; k < calc->binCount; ++k) {
            // Watts to milliwatts, 0.002 giving 2; the decibels are taken from this figure, hence
            // dBm.
            const float milliwatts = calc->binPower[k] * 1000.0f;
            storage[c][static_cast<size_t>(k)] = view.dbScale ? decibels(milliwatts) : milliwatts;
        }
        table.rows = storage[c].size();
        // 50000 Hz over 512 bins gives rows 97.65625 Hz apart.
        table.step = static_cast<double>(view.nyquistFrequency) / calc->binCount;
        table.names.push_back("ch" + std::to_string(c + 1) + unit);
        table.channels.push_back("CH" + std::to_string(c + 1));
        table.columns.push_back(storage[c].data());
    }
    if (table.columns.empty()) {
        why = "no channel is on";
        return false;
    }
    return true;
}

bool ExportSpectrum(CWspecView &view, const std::string &path, std::string &error)
{
    DataFormat format;
    if (!DataFormatOf(path, format) || (format != DataFormat::Csv && format != DataFormat::Npy)) {
        error = path + ": a spectrum is exported as .csv or .npy";
        return false;
    }
    DataTable table;
    std::vector<float> storage[2];
    std::string why;
    if (!SpectrumTable(view, table, storage, why)) {
        error = path + ": nothing written: " + why;
        return false;
    }
    // Named like a sweep export, after the sweep the spectrum is of.
    return WriteDataFile(NumberedName(path, view.GetDocument()->recordedSweep), format, table, error);
}
