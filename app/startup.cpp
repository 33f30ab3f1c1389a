// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/logfiles.h"
#include "files/recorded.h"
#include "files/textio.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"

namespace {
// Brings the acquisition core up without any window and shuts it down again. StartAcquisition
// installs the call-outs, has the driver describe the adapter, starts it and passes the live
// document's settings on. It alone sets driverStarted and StopAcquisition clears it; the flag
// gates both BringLiveDocumentInLine and the ENDDVR call. The notices read the description that
// StartAcquisition stores in hardwareSelection().
bool driverStarted = false;

// A new sweep rate starts any average or peak hold afresh, in instantaneous mode.
void RestartSpectrumAveraging()
{
    spectrumCalculator().averagingMode = 0;
    spectrumCalculator().averageCount = 0;
}
} // namespace

int16_t ScanPortSwitches(const std::string &text, int16_t portIndex)
{
    // Stopping one short keeps text[i + 1] in range, so a lone "/" at the end is ignored, and an
    // empty text runs no round. "/1 /3" sets 0 and then 2, so 2 is returned; "/12" counts as "/1",
    // since one character is looked at.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '/')
            continue;
        switch (text[i + 1]) {
        case '1':
            portIndex = 0;
            break;
        case '2':
            portIndex = 1;
            break;
        case '3':
            portIndex = 2;
            break;
        default:
            break;
        }
    }
    return portIndex;
}

void InstallCoreCallOuts()
{
    sweepCallOuts().measure = Measure;
    settingsCallOuts().sweepRateChanged = RestartSpectrumAveraging;
    sweepCallOuts().writeLog = WriteLogFile;
    logFileReader() = OpenRecordedFile;
}

bool StartAcquisition(std::string &error)
{
    // Installed ahead of the driver checks, so the call-outs are in place even when the start
    // fails.
    InstallCoreCallOuts();
    DriverApi &api = driverApi();
    if (api.DVRCONFIG == nullptr || api.STARTDVR == nullptr) {
        error = "no driver is loaded";
        return false;
    }
    HardwareSelection &hw = hardwareSelection();
    hw.driverConfig = api.DVRCONFIG(hw.portIndex);
    if (hw.driverConfig == nullptr) {
        error = "the driver gave no description of the adapter";
        return false;
    }
    if (SelectHardwareType(hw.driverConfig->hardwareType)) {
        FillRangeLists();
        FillSweepBarRateList();
    }
    api.STARTDVR(hw.portIndex);
    // Must be set before the next call, which returns at once while the flag is false.
    driverStarted = true;
    BringLiveDocumentInLine();
    return true;
}

void BringLiveDocumentInLine()
{
    const DriverConfig *config = hardwareSelection().driverConfig;
    CTraxisDoc *live = documentState().liveDocument;
    if (!driverStarted || config == nullptr || live == nullptr)
        return;
    InitSweepFromDriver(live->sweepSettings);
    // The low five bits give the channel count, capped at the two channels handled here: 0x21
    // gives 1, 0x24 gives 4 and so 2.
    const int channels = std::min(config->channelInfo & 0x1F, 2);
    for (int i = 0; i < channels; ++i) {
        // Set first, because InitChannelFromDriver is handed only the settings object and no
        // channel number.
        live->channelSettings[i].channelIndex = static_cast<int16_t>(i);
        InitChannelFromDriver(live->channelSettings[i]);
    }
}

void ResetLiveSettings()
{
    CTraxisDoc *live = documentState().liveDocument;
    if (live == nullptr)
        return;
    live->sweepSettings = SweepSettings();
    for (int i = 0; i < 2; ++i) {
        live->channelSettings[i] = ChannelSettings();
        // The fresh ChannelSettings has overwritten the index. Both channels get theirs back here,
        // as BringLiveDocumentInLine numbers only those the driver reports.
        live->channelSettings[i].channelIndex = static_cast<int16_t>(i);
    }
    // The default is read from a temporary state, so this one field is reset and the rest of the
    // running cycle's state stays.
    sweepCycle().eraseEachSweep = SweepCycleState().eraseEachSweep;
    BringLiveDocumentInLine();
    // The channels switched on again may change the time per division.
    FillSweepBarRateList();
    SetSweepRate(live->sweepSettings.rateIndex, live->sweepSettings);
    RequestErase();
}

void StopAcquisition()
{
    if (driverStarted && driverApi().ENDDVR)
        driverApi().ENDDVR();
    // Cleared even when the driver has no ENDDVR, so later live documents are no longer pushed to
    // it.
    driverStarted = false;
}

std::string MissingAdapterNotice()
{
    const HardwareSelection &hw = hardwareSelection();
    if (hw.driverConfig == nullptr || hw.driverConfig->hardwareType != -1 ||
        LoadedDriverIsSimulated() || LoadedDriverIsAudio() || LoadedDriverIsSigrok())
        return {};
    // The index counts from 0 and the switches from 1, so index 1 is shown as "/2", as the user
    // would type it.
    return "no adapter: the driver finds no printer port /" + std::to_string(hw.portIndex + 1) +
           " (hardware type -1), so no sweeps will arrive";
}

std::string MissingInputPaneNotice(const std::string &driverSaid)
{
    const HardwareSelection &hw = hardwareSelection();
    // Sound input and sigrok are handled before the fallback, since MissingAdapterNotice returns
    // an empty text for both.
    if (hw.driverConfig != nullptr && hw.driverConfig->hardwareType == -1 && LoadedDriverIsAudio()) {
        // The driver takes its device from the same variable, with the same default.
        const char *device = std::getenv("TRAXIS_AUDIO_DEVICE");
        // A variable set to nothing counts as unset; both show "default". The name is escaped here
        // because the status bar takes this text without passing through PrintErrorLine.
        return "no sound input: the capture device \"" +
               EscapeControlBytes(device && *device ? device : "default") +
               "\" cannot be opened (hardware type -1), so no sweeps will arrive";
    }
    if (hw.driverConfig != nullptr && hw.driverConfig->hardwareType == -1 && LoadedDriverIsSigrok()) {
        // The driver has named what it scanned, or the device it could not open and why.
        if (!driverSaid.empty())
            return EscapeControlBytes(driverSaid) + " (hardware type -1), so no sweeps will arrive";
        const char *device = std::getenv("TRAXIS_SIGROK_DEVICE");
        return device && *device
                   ? "no instrument: \"" + EscapeControlBytes(device) +
                         "\" cannot be used (hardware type -1), so no sweeps will arrive"
                   : std::string("no instrument found (hardware type -1; set TRAXIS_SIGROK_DEVICE, "
                                 "e.g. to demo), so no sweeps will arrive");
    }
    return MissingAdapterNotice();
}

void PrintErrorLine(const std::string &message)
{
    std::fprintf(stderr, "traxis: %s\n", EscapeControlBytes(message).c_str());
}
