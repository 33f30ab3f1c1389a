// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/adapter/portio.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/drvstate.h"

namespace traxisdrv {

namespace {

// No port: nothing is touched; the lines read as an open bus.
class NoPort final : public PortBackend {
public:
    uint8_t Read(PortRegister) override { return 0xFF; }
    void Write(PortRegister, uint8_t) override {}
};

NoPort noPort;
// Owns the open port. SelectPort alone replaces it, and keeps the port fields of the driver state
// in step.
std::unique_ptr<PortBackend> openPort;
PortAccess portAccess;

} // namespace

void InstallPortAccess(PortAccess access) { portAccess = std::move(access); }

uint16_t PortBase(int16_t portIndex)
{
    return portAccess.baseAddress ? portAccess.baseAddress(portIndex) : KernelPortBase(portIndex);
}

bool SelectPort(int16_t portIndex, uint16_t base, std::string &error)
{
    DriverState &s = State();
    // Selecting the port already open keeps it, without a release and a new claim.
    if (base != 0 && s.openPortIndex == portIndex && s.portData == base && openPort)
        return true;
    // The old port is closed before the new one is opened, so a device is never claimed while
    // still held here. A failed open therefore leaves no port at all.
    openPort.reset();
    s.openPortIndex = -1;
    s.portData = s.portStatus = s.portControl = 0;
    if (base == 0)
        return true;
    std::unique_ptr<PortBackend> port = portAccess.open ? portAccess.open(portIndex, base, error)
                                                        : OpenSystemPort(portIndex, base, error);
    if (!port)
        return false;
    openPort = std::move(port);
    s.openPortIndex = portIndex;
    s.portData = base;
    s.portStatus = static_cast<uint16_t>(base + 1);
    s.portControl = static_cast<uint16_t>(base + 2);
    return true;
}

void PortDelay(int16_t units)
{
    // Needs 32 bits: 100 units at 32767 loops is 3276700. With 800 loops, 35 units give 28 reads;
    // products below 1000 give no delay.
    int32_t product = static_cast<int32_t>(units) * State().loopsPerTick;
    int16_t count = static_cast<int16_t>(product / 1000);
    for (int16_t i = 0; i < count; ++i)
        InData();
}

PortBackend &Port()
{
    if (openPort)
        return *openPort;
    return noPort;
}

} // namespace traxisdrv
