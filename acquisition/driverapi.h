// SPDX-License-Identifier: GPL-3.0-or-later
// The DRIVER exports the program uses, bound by name from one driver build at start-up.
// The program calls DRIVER only through driverApi(); tests put recording fakes into it.
#ifndef TRAXIS_ACQUISITION_DRIVERAPI_H
#define TRAXIS_ACQUISITION_DRIVERAPI_H

#include <string>

#include "driver/traxisdrv.h"

struct DriverApi {
    DriverConfig *(*DVRCONFIG)(int16_t portIndex) = nullptr;
    void (*STARTDVR)(int16_t portIndex) = nullptr;
    void (*ENDDVR)(void) = nullptr;
    int16_t (*SET_VPORT)(int16_t channel, int16_t range) = nullptr;
    int16_t (*SET_ACDC)(int16_t channel, int16_t coupling) = nullptr;
    int16_t (*SET_SWEEP)(int16_t rateIndex) = nullptr;
    int16_t (*SET_COUNT)(int16_t length) = nullptr;
    int16_t (*SET_TRIG)(int16_t mode, int16_t level, int16_t source) = nullptr;
    int16_t (*TRIGCAPDLY)(int16_t delay) = nullptr;
    int16_t (*SET_CHANS)(int16_t mask) = nullptr;
    uint16_t (*READ_SAMPLES)(int16_t *dest1, int16_t *dest2, uint16_t maxCount) = nullptr;
    int16_t (*CHK_TRACE)(void) = nullptr;
    // What the build is (TRAXIS_KIND_...); null for a library without it, which is taken
    // for an adapter on the printer port.
    int16_t (*DVRKIND)(void) = nullptr;
    // The samples of each sweep before its trigger; only builds that capture before the
    // trigger have it (null otherwise).
    int16_t (*SET_PRETRIG)(int16_t samples) = nullptr;
    // The driver's latest message line, taken once; null for a library without it.
    int16_t (*DVRMESSAGE)(char *dest, uint16_t size) = nullptr;
};

// The bound table; all entries are null until LoadDriver succeeds.
DriverApi &driverApi();

// Loads a driver build and binds every export of DriverApi. `which` is "sim"
// (libtraxisdrv-sim.so), "adapter" (libtraxisdrv.so), "audio" (libtraxisdrv-audio.so),
// "sigrok" (libtraxisdrv-sigrok.so) or a library path; a bare file name
// is looked for beside the running executable first, then in ../lib/traxis relative to it
// (an installed program), then on the loader's search path.
// A library named by path is checked first: a file that is not a shared library or is cut
// short (its segments past its end) is refused, as is an export that is not a function.
// On failure returns false, leaves the previous binding in place and puts one line
// into `error`.
bool LoadDriver(const std::string &which, std::string &error);

// The line the bound driver has said since it was last asked (DVRMESSAGE), kept to one line;
// "" when it has said nothing or cannot tell.
std::string TakeDriverMessage();

// Clears the table and unloads the library LoadDriver opened (if any). Call ENDDVR first.
void UnloadDriver();

// What the bound library says it is (DVRKIND), whatever its file is called; an adapter on the
// printer port when it does not say.
int16_t LoadedDriverKind();

// True when the bound library is the simulated adapter, which reports no printer port on most
// machines and simulates its adapter all the same.
bool LoadedDriverIsSimulated();

// The name of the bound build as its library is named without "lib" and ".so", by what it
// says it is ("traxisdrv-sim"), or "" when none is bound.
std::string LoadedDriverName();

// True when the bound library is the sound input, which names the capture device and ALSA's
// reason itself when it has no input.
bool LoadedDriverIsAudio();

// True when the bound library is the instrument build (libtraxisdrv-sigrok.so, by what it
// says it is), which names
// what it scanned, or the device it could not open, itself.
bool LoadedDriverIsSigrok();

#endif
