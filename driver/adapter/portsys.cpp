// SPDX-License-Identifier: GPL-3.0-or-later
// The two system backends: the kernel's ppdev device (default, no root needed with
// membership of the lp group) and raw port I/O (root only, asked for explicitly).
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// Decides both whether RawPort exists and whether OpenSystemPort can offer it.
#define TRAXIS_HAVE_RAW_IO 1
#endif

#include "driver/adapter/portio.h"

namespace traxisdrv {

namespace {

// Owns a descriptor that has already been claimed; each register access is one ioctl.
class PpdevPort final : public PortBackend {
public:
    explicit PpdevPort(int fd) : fd_(fd) {}
    ~PpdevPort() override
    {
        // The release needs the descriptor, so it comes before the close.
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }
    uint8_t Read(PortRegister reg) override
    {
        // This value remains if the ioctl fails, so a failed read looks like an open bus.
        unsigned char value = 0xFF;
        unsigned long request = reg == PortRegister::Data     ? PPRDATA
                                : reg == PortRegister::Status ? PPRSTATUS
                                                              : PPRCONTROL;
        ioctl(fd_, request, &value);
        return value;
    }
    void Write(PortRegister reg, uint8_t v) override
    {
        unsigned char value = v;
        // A write to the status register is dropped, as neither branch takes it.
        if (reg == PortRegister::Data)
            ioctl(fd_, PPWDATA, &value);
        else if (reg == PortRegister::Control)
            ioctl(fd_, PPWCONTROL, &value);
    }

private:
    int fd_;
};

#ifdef TRAXIS_HAVE_RAW_IO
// Reaches the registers with port instructions, which fault unless ioperm has granted the three
// addresses. OpenSystemPort obtains that grant before it creates the object, and the destructor
// gives it back.
class RawPort final : public PortBackend {
public:
    explicit RawPort(uint16_t base) : base_(base) {}
    ~RawPort() override { ioperm(base_, 3, 0); }
    uint8_t Read(PortRegister reg) override
    {
        // The enum values are the register offsets: with base 0x378, status is at 0x379 and
        // control at 0x37A.
        return inb(static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
    }
    void Write(PortRegister reg, uint8_t value) override
    {
        outb(value, static_cast<uint16_t>(base_ + static_cast<uint16_t>(reg)));
    }

private:
    uint16_t base_;
};
#endif

std::unique_ptr<PortBackend> OpenPpdev(int16_t portIndex, std::string &error)
{
    std::string device = "/dev/parport" + std::to_string(portIndex);
    int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message could change errno before the test below.
        int e = errno;
        error = "cannot open " + device + ": " + std::strerror(e);
        if (e == EACCES)
            error += " (membership of group lp needed)";
        return nullptr;
    }
    // ppdev refuses register access until the port is claimed. The PpdevPort is created only after
    // that succeeds, so its release always has a claim to match; on failure the descriptor has no
    // owner yet and is closed by hand.
    if (ioctl(fd, PPCLAIM) != 0) {
        error = "cannot claim " + device + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<PpdevPort>(fd);
}

} // namespace

std::unique_ptr<PortBackend> OpenSystemPort(int16_t portIndex, uint16_t base, std::string &error)
{
    const char *mode = std::getenv("TRAXIS_PORT_IO");
    // Only the exact value "raw" selects port I/O; an unset variable or any other text leads to
    // ppdev.
    if (mode && std::strcmp(mode, "raw") == 0) {
#ifdef TRAXIS_HAVE_RAW_IO
        if (ioperm(base, 3, 1) != 0) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%x", base);
            error = std::string("raw port I/O at ") + text + " refused: " +
                    std::strerror(errno) + " (root only)";
            return nullptr;
        }
        return std::make_unique<RawPort>(base);
#else
        // Asking for raw access where it cannot exist is an error, not a silent change to ppdev.
        error = "raw port I/O is not available on this machine";
        return nullptr;
#endif
    }
    // The device is chosen by index alone; base matters only to raw access.
    return OpenPpdev(portIndex, error);
}

} // namespace traxisdrv
