// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/driverapi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace {

void *loadedHandle = nullptr;
std::string loadedFile; // the file behind loadedHandle, links resolved

constexpr const char *kSimulatedLibrary = "libtraxisdrv-sim.so";
constexpr const char *kAudioLibrary = "libtraxisdrv-audio.so";

std::string OneLine(const char *text)
{
    std::string line = text ? text : "unknown error";
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

std::string ExecutableDirectory()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    return std::filesystem::path(buffer).parent_path().string();
}

#ifndef TRAXIS_DRIVER_RELDIR
#define TRAXIS_DRIVER_RELDIR "../lib/traxis"
#endif

// The file to hand to dlopen: a bare name is looked for beside the executable (a build
// folder), then in the driver folder of an installed program. A bare name found in neither
// is left to the loader's search path, and `searched` tells where it was looked for.
std::string ResolveLibrary(const std::string &which, std::string &searched)
{
    std::string name = which;
    if (which == "sim")
        name = kSimulatedLibrary;
    else if (which == "adapter")
        name = "libtraxisdrv.so";
    else if (which == "audio")
        name = kAudioLibrary;
    if (name.find('/') != std::string::npos)
        return name;
    const std::string dir = ExecutableDirectory();
    if (!dir.empty()) {
        const std::filesystem::path exeDir(dir);
        const std::filesystem::path driverDir = (exeDir / TRAXIS_DRIVER_RELDIR).lexically_normal();
        for (const std::filesystem::path &candidate : {exeDir / name, driverDir / name}) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec))
                return candidate.string();
        }
        searched = "neither beside the program (" + exeDir.string() + ") nor in " + driverDir.string();
    }
    return name;
}

template <typename Fn>
bool Bind(void *handle, const char *symbol, Fn &slot, const std::string &library,
          std::string &error)
{
    dlerror();
    void *address = dlsym(handle, symbol);
    if (!address) {
        error = "driver library " + library + " has no export " + symbol;
        return false;
    }
    slot = reinterpret_cast<Fn>(address);
    return true;
}

} // namespace

DriverApi &driverApi()
{
    static DriverApi api;
    return api;
}

bool LoadDriver(const std::string &which, std::string &error)
{
    if (which.empty()) {
        error = "no driver library named";
        return false;
    }
    std::string searched;
    std::string library = ResolveLibrary(which, searched);
    dlerror();
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot load driver library " + library + ": " +
                (searched.empty() ? "" : "it is " + searched + ", and the loader says: ") + OneLine(dlerror());
        return false;
    }
    DriverApi api;
    bool ok = Bind(handle, "DVRCONFIG", api.DVRCONFIG, library, error) &&
              Bind(handle, "STARTDVR", api.STARTDVR, library, error) &&
              Bind(handle, "ENDDVR", api.ENDDVR, library, error) &&
              Bind(handle, "SET_VPORT", api.SET_VPORT, library, error) &&
              Bind(handle, "SET_ACDC", api.SET_ACDC, library, error) &&
              Bind(handle, "SET_SWEEP", api.SET_SWEEP, library, error) &&
              Bind(handle, "SET_COUNT", api.SET_COUNT, library, error) &&
              Bind(handle, "SET_TRIG", api.SET_TRIG, library, error) &&
              Bind(handle, "TRIGCAPDLY", api.TRIGCAPDLY, library, error) &&
              Bind(handle, "SET_CHANS", api.SET_CHANS, library, error) &&
              Bind(handle, "READ_SAMPLES", api.READ_SAMPLES, library, error) &&
              Bind(handle, "CHK_TRACE", api.CHK_TRACE, library, error);
    if (!ok) {
        dlclose(handle);
        return false;
    }
    void *previous = loadedHandle;
    loadedHandle = handle;
    driverApi() = api;
    // The file the loader actually mapped, whatever path or link named it.
    loadedFile = library;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(api.DVRCONFIG), &info) != 0 && info.dli_fname)
        loadedFile = info.dli_fname;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(loadedFile, ec);
    if (!ec)
        loadedFile = canonical.string();
    if (previous)
        dlclose(previous);
    return true;
}

void UnloadDriver()
{
    driverApi() = DriverApi{};
    loadedFile.clear();
    if (loadedHandle) {
        dlclose(loadedHandle);
        loadedHandle = nullptr;
    }
}

bool LoadedDriverIsSimulated()
{
    return loadedHandle != nullptr &&
           std::filesystem::path(loadedFile).filename() == kSimulatedLibrary;
}

bool LoadedDriverIsAudio()
{
    return loadedHandle != nullptr && std::filesystem::path(loadedFile).filename() == kAudioLibrary;
}
