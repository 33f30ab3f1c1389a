// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up without windows: the printer-port switches, the driver's description, the
// hardware-type dispatch, starting the driver and bringing the live document in line with it;
// and stopping the driver at exit. The window program and the headless mode share it.
#ifndef TRAXIS_APP_STARTUP_H
#define TRAXIS_APP_STARTUP_H

#include <cstdint>
#include <string>

#include "acquisition/hardware.h" // portIndex, driverConfig, typeSelector, codeCount, ...

// Scans `text` for "/1", "/2", "/3" (first, second, third port); the last switch wins; any
// other character after "/" leaves `portIndex` as it is. Returns the resulting index.
int16_t ScanPortSwitches(const std::string &text, int16_t portIndex);

// Installs the sweep cycle's call-outs: the measurements and the log writer.
void InstallCoreCallOuts();

// Everything start-up does once the first document exists (it must be live and current for
// the settings to reach the driver): DVRCONFIG(portIndex), the type dispatch (refilling the
// bar lists for every type but 1), STARTDVR(portIndex) and the live document's
// InitSweepFromDriver / InitChannelFromDriver. Needs a bound driver; false with a one-line
// error when DVRCONFIG gives no description.
bool StartAcquisition(std::string &error);

// Once the driver is started: the live document's settings brought in line with the driver's
// description and pushed to it through the setters (it must be current for that), as start-up
// does for the first one. Also run for a live document made later, so that the adapter never
// keeps the settings of one that was closed. Does nothing before start or without one.
void BringLiveDocumentInLine();

// The live document's settings back to those of a first start without a configuration file,
// brought in line with the driver and pushed to it as at start-up (it must be current).
void ResetLiveSettings();

// ENDDVR, once, if the driver was started; safe to call again.
void StopAcquisition();

// After StartAcquisition: the one line that tells the user no adapter answers (the driver
// reported hardware type -1), or "" when there is an adapter, when the loaded driver is the
// simulated build, which runs without one, or the sound-input build, which has said on
// stderr which device it could not open and why. The program goes on either way.
std::string MissingAdapterNotice();

// The same notice for the window program's status bar, which also tells of a sound input
// whose device cannot be opened, or of an instrument that cannot be used: the driver's stderr
// line has the reason, but a user of the windows may never see it. `driverSaid` is that line
// (TakeDriverMessage), shown as the instrument build's reason (busy, no permission, no
// firmware, nothing found); "" when the driver cannot hand it over.
std::string MissingInputPaneNotice(const std::string &driverSaid = {});

// Writes "traxis: MESSAGE" as one line on stderr, control characters shown escaped.
void PrintErrorLine(const std::string &message);

#endif
