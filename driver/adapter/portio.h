// SPDX-License-Identifier: GPL-3.0-or-later
// Register-level access to the printer port behind one small interface, so the link code
// runs unchanged on the kernel's ppdev device, on raw port I/O or on an emulated adapter.
#ifndef TRAXIS_DRIVER_ADAPTER_PORTIO_H
#define TRAXIS_DRIVER_ADAPTER_PORTIO_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/portbase.h"

namespace traxisdrv {

enum class PortRegister : uint8_t { Data = 0, Status = 1, Control = 2 };

class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual uint8_t Read(PortRegister reg) = 0;
    virtual void Write(PortRegister reg, uint8_t value) = 0;
};


// Opens the port the system way: ppdev (/dev/parportN), or raw port I/O when the
// environment asks for it (TRAXIS_PORT_IO=raw). Null with a one-line `error` on failure.
std::unique_ptr<PortBackend> OpenSystemPort(int16_t portIndex, uint16_t base, std::string &error);

// How the driver finds and opens ports; tests replace both (empty members: the system's).
struct PortAccess {
    std::function<uint16_t(int16_t portIndex)> baseAddress;
    std::function<std::unique_ptr<PortBackend>(int16_t portIndex, uint16_t base,
                                               std::string &error)>
        open;
};
void InstallPortAccess(PortAccess access);

uint16_t PortBase(int16_t portIndex);
// Makes `portIndex` at `base` the driver's port; base 0 closes it. False (port closed,
// one line in `error`) when the port cannot be opened.
bool SelectPort(int16_t portIndex, uint16_t base, std::string &error);

// The open port, or a stand-in that touches nothing (reads 0xFF, ignores writes).
PortBackend &Port();

inline uint8_t InData() { return Port().Read(PortRegister::Data); }
inline uint8_t InStatus() { return Port().Read(PortRegister::Status); }
inline uint8_t InControl() { return Port().Read(PortRegister::Control); }
inline void OutData(uint8_t v) { Port().Write(PortRegister::Data, v); }
inline void OutControl(uint8_t v) { Port().Write(PortRegister::Control, v); }

// Busy delay of `units` (about a microsecond each after calibration): counted data reads.
void PortDelay(int16_t units);

} // namespace traxisdrv

#endif
