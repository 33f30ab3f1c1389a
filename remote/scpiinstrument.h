// SPDX-License-Identifier: GPL-3.0-or-later
// What the remote-control clients share: the command table acting on the live document
// through the same setters the bars and dialogs use, a copy of the last completed sweep (the
// one its log record and measurements were made from), the spectrum setup of the remote
// spectrum data, and the program's hooks for *IDN?, *RST and :SYSTem:EXIT.
#ifndef TRAXIS_REMOTE_SCPIINSTRUMENT_H
#define TRAXIS_REMOTE_SCPIINSTRUMENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/scpiparse.h"

class CTraxisDoc;
class ScpiSession;
class SpectrumCalculator;

struct ScpiHost {
    std::string model = "unknown"; // the driver build, for *IDN?
    std::string version = "unknown";
    // *RST: the settings of a first start without a configuration file.
    std::function<void()> resetSettings;
    // :SYSTem:EXIT.
    std::function<void()> exit;
    // A sweep completed: clients waiting for it should be served soon (not from inside the
    // sweep cycle's tick).
    std::function<void()> wake;
};

class ScpiInstrument {
public:
    explicit ScpiInstrument(ScpiHost host);
    ~ScpiInstrument();
    ScpiInstrument(const ScpiInstrument &) = delete;
    ScpiInstrument &operator=(const ScpiInstrument &) = delete;

    // Runs one unit for `session`; `path` holds the mnemonics of the previous command of the
    // message (for a header relative to it) and is updated. A query's reply goes to `reply`.
    // False when the unit is a query that gave no reply (an error was queued).
    bool Dispatch(ScpiSession &session, const ScpiUnit &unit, std::vector<std::string> &path,
                  std::string &reply);

    // True while a sweep is to come that *OPC? waits for: a single sweep asked for, or the
    // sweep in progress while running.
    bool OperationPending() const;
    // Sweeps completed since the instrument was made.
    uint64_t CompletedSweeps() const { return completed_; }
    // The last completed sweep, or null before the first.
    const CTraxisDoc *LastSweep() const { return last_.get(); }
    // Takes a copy of a completed sweep of the live document (the sweep cycle calls it).
    void TakeSweep(const CTraxisDoc &doc);

    const ScpiHost &Host() const { return host_; }

    // The remote spectrum setup (as the spectrum setup dialog offers it).
    int16_t spectrumExponent = 8; // 256 points
    int16_t spectrumWindow = 5;   // Blackman-Harris
    bool spectrumDecibels = true; // dBm, else mW
    SpectrumCalculator &Calculator();

private:
    ScpiHost host_;
    std::unique_ptr<CTraxisDoc> last_;
    uint64_t completed_ = 0;
    std::unique_ptr<SpectrumCalculator> calculator_;
};

#endif
