// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/portio.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/drvstate.h"

namespace traxisdrv {

namespace {

// No port: nothing is touched; the lines read as an open bus.
class NoPort final : public PortBackend {
public:
    // All bits high, whichever register is asked for.
    uint8_t Read(PortRegister) override { return 0xFF; }
    void Write(PortRegister, uint8_t) override {}
};

NoPort noPort;
// Empty means that Port() falls back on noPort. SelectPort keeps the index and register addresses
// in the state in step with it.
std::unique_ptr<PortBackend> openPort;
PortAccess portAccess;

} // namespace

uint16_t KernelPortBase(int16_t portIndex)
{
    if (portIndex < 0)
        return 0;
    std::string path =
        "/proc/sys/dev/parport/parport" + std::to_string(portIndex) + "/base-addr";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char text[64] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    char *end = nullptr;
    // Base 0 takes decimal as well as 0x-prefixed text: "888" and "0x378" both give 888. Parsing
    // stops at the first character that does not fit, so a second number is ignored.
    unsigned long base = std::strtoul(text, &end, 0);
    // The three registers must fit below 64 Ki.
    if (end == text || base > 0xFFFCu)
        return 0;
    return static_cast<uint16_t>(base);
}

// An empty member leaves the built-in lookup or OpenSystemPort in use. A port already open stays
// open.
void InstallPortAccess(PortAccess access) { portAccess = std::move(access); }

uint16_t PortBase(int16_t portIndex)
{
    return portAccess.baseAddress ? portAccess.baseAddress(portIndex) : KernelPortBase(portIndex);
}

bool SelectPort(int16_t portIndex, uint16_t base, std::string &error)
{
    DriverState &s = State();
    if (base != 0 && s.openPortIndex == portIndex && s.portData == base && openPort)
        return true;
    // The old port is closed before the new one is tried, so a failed open leaves index -1 and
    // zero addresses, not the previous port.
    openPort.reset();
    s.openPortIndex = -1;
    s.portData = s.portStatus = s.portControl = 0;
    // Having no port counts as success; Port() then gives the open bus.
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

// The reference holds only until SelectPort closes or replaces the port.
PortBackend &Port()
{
    if (openPort)
        return *openPort;
    return noPort;
}

} // namespace traxisdrv
