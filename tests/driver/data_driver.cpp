// SPDX-License-Identifier: GPL-3.0-or-later
// A library whose exports have the driver's names but are data, not functions.
#include <cstdint>

#define DATA_EXPORT(name) __attribute__((visibility("default"))) int16_t name[8] = {1};
extern "C" {
DATA_EXPORT(DVRCONFIG)
DATA_EXPORT(STARTDVR)
DATA_EXPORT(ENDDVR)
DATA_EXPORT(SET_VPORT)
DATA_EXPORT(SET_ACDC)
DATA_EXPORT(SET_SWEEP)
DATA_EXPORT(SET_COUNT)
DATA_EXPORT(SET_TRIG)
DATA_EXPORT(TRIGCAPDLY)
DATA_EXPORT(SET_CHANS)
DATA_EXPORT(READ_SAMPLES)
DATA_EXPORT(CHK_TRACE)
}
