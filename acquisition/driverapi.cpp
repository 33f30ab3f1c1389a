// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/driverapi.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

#include "acquisition/driverapi_elf.h"

namespace {

// The dlopen handle of the library that LoadDriver bound, null when there is none. It has to
// change together with the table in driverApi(), whose pointers lead into that library. A table
// filled by hand leaves it null.
void *loadedHandle = nullptr;

// A null text, which dlerror gives when it has no error to report, becomes "unknown error".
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
    // readlink writes no NUL, so one byte of the buffer is held back for it. An empty result makes
    // ResolveLibrary skip its folder search.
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
        name = "libtraxisdrv-sim.so";
    else if (which == "adapter")
        name = "libtraxisdrv.so";
    else if (which == "audio")
        name = "libtraxisdrv-audio.so";
    else if (which == "sigrok")
        name = "libtraxisdrv-sigrok.so";
    // A name with a slash is already a path and is used as given, without a search.
    if (name.find('/') != std::string::npos)
        return name;
    const std::string dir = ExecutableDirectory();
    if (!dir.empty()) {
        const std::filesystem::path exeDir(dir);
        // Folds the ".." away as text: "/opt/x/bin" with "../lib/traxis" becomes
        // "/opt/x/lib/traxis".
        const std::filesystem::path driverDir = (exeDir / TRAXIS_DRIVER_RELDIR).lexically_normal();
        for (const std::filesystem::path &candidate : {exeDir / name, driverDir / name}) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec))
                return candidate.string();
        }
        // Set only when both folders were tried in vain; LoadDriver adds it to the loader's own
        // message.
        searched = "neither beside the program (" + exeDir.string() + ") nor in " + driverDir.string();
    }
    return name;
}

// True when `address`, found for `symbol`, is the start of a function: a library whose
// export of that name is data would otherwise be called into.
bool IsFunction(void *address)
{
    // dladdr1 reports the nearest symbol at or below the address, so dli_saddr must equal the
    // address itself before the type in the symbol's table entry says anything about it.
    Dl_info info{};
    void *found = nullptr; // the symbol's table entry
    if (dladdr1(address, &info, &found, RTLD_DL_SYMENT) == 0 || !found ||
        info.dli_saddr != address)
        return false;
    const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym) *>(found)->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
}

// Puts the address of `symbol` into `slot`. A missing optional export leaves the slot null and
// counts as success, so callers must test it; one that is present but no function fails even when
// optional.
template <typename Fn>
bool Bind(void *handle, const char *symbol, Fn &slot, const std::string &library,
          std::string &error, bool optional = false)
{
    dlerror();
    void *address = dlsym(handle, symbol);
    if (!address) {
        if (optional)
            return true;
        error = "driver library " + library + " has no export " + symbol;
        return false;
    }
    if (!IsFunction(address)) {
        error = "driver library " + library + ": its export " + symbol + " is not a function";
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
    // A file named by path is checked before the loader maps it (a bare name left to the
    // loader's search path is the system's own).
    if (library.find('/') != std::string::npos) {
        if (const std::string problem = CheckDriverFile(library); !problem.empty()) {
            error = "cannot load driver library " + library + ": it " + problem;
            return false;
        }
    }
    dlerror();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // rather than a later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries
    // loaded afterwards.
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "cannot load driver library " + library + ": " +
                (searched.empty() ? "" : "it is " + searched + ", and the loader says: ") + OneLine(dlerror());
        return false;
    }
    // Binding goes into a local table, so a failure leaves the previous driver in use. The &&
    // chain stops at the first failure, and `error` names that export.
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
              Bind(handle, "CHK_TRACE", api.CHK_TRACE, library, error) &&
              Bind(handle, "DVRKIND", api.DVRKIND, library, error, true) &&
              Bind(handle, "SET_PRETRIG", api.SET_PRETRIG, library, error, true) &&
              Bind(handle, "DVRMESSAGE", api.DVRMESSAGE, library, error, true);
    if (!ok) {
        dlclose(handle);
        return false;
    }
    // The new table is in place before the old library is closed, so the table does not point into
    // unmapped code. Loading the same library again also works: dlopen counts its openings, and
    // dlclose takes back just one.
    void *previous = loadedHandle;
    loadedHandle = handle;
    driverApi() = api;
    if (previous)
        dlclose(previous);
    return true;
}

std::string TakeDriverMessage()
{
    if (!driverApi().DVRMESSAGE)
        return {};
    char line[256] = {};
    const int16_t n = driverApi().DVRMESSAGE(line, sizeof line);
    if (n <= 0)
        return {};
    // Ends the text even if the driver filled the whole buffer.
    line[sizeof line - 1] = '\0';
    return OneLine(line);
}

void UnloadDriver()
{
    // Cleared before dlclose, so that no pointer into the unloaded library stays in the table.
    driverApi() = DriverApi{};
    if (loadedHandle) {
        dlclose(loadedHandle);
        loadedHandle = nullptr;
    }
}

// An empty table also gives the port adapter here, which is why the functions below test
// loadedHandle before they trust the kind.
int16_t LoadedDriverKind()
{
    const DriverApi &api = driverApi();
    return api.DVRKIND ? api.DVRKIND() : int16_t{TRAXIS_KIND_PORT_ADAPTER};
}

bool LoadedDriverIsSimulated()
{
    return loadedHandle != nullptr && LoadedDriverKind() == TRAXIS_KIND_SIMULATED;
}

std::string LoadedDriverName()
{
    if (loadedHandle == nullptr)
        return {};
    switch (LoadedDriverKind()) {
    case TRAXIS_KIND_SIMULATED: return "traxisdrv-sim";
    case TRAXIS_KIND_SOUND_INPUT: return "traxisdrv-audio";
    case TRAXIS_KIND_INSTRUMENT: return "traxisdrv-sigrok";
    default: return "traxisdrv";
    }
}

bool LoadedDriverIsAudio()
{
    return loadedHandle != nullptr && LoadedDriverKind() == TRAXIS_KIND_SOUND_INPUT;
}

bool LoadedDriverIsSigrok()
{
    return loadedHandle != nullptr && LoadedDriverKind() == TRAXIS_KIND_INSTRUMENT;
}
