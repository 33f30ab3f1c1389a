// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Data... for the active window: a scope window's sweeps, or a spectrum
// window's bins (frequency and level per bin, in the window's unit and scale).
#ifndef TRAXIS_APP_DATAEXPORT_H
#define TRAXIS_APP_DATAEXPORT_H

#include <string>
#include <vector>

#include "files/datafiles.h"

class CTraxisDoc;
class CWspecView;

// The bins of the spectrum `view` shows, for each channel of its document that is on: the
// readout channel's as the window holds it (averaged or held as shown), the other's computed
// from the same sweep at the window's settings. False with the reason when none can be had.
bool SpectrumTable(CWspecView &view, DataTable &table, std::vector<float> (&storage)[2], std::string &why);

// Writes the bins to `path` (.csv or .npy) with the sweep's number before the extension, as a
// sweep export names its files; false with a one-line error naming the file.
bool ExportSpectrum(CWspecView &view, const std::string &path, std::string &error);

#endif
