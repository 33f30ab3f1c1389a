// SPDX-License-Identifier: GPL-3.0-or-later
/* The acquisition driver's exported interface: the exports every build of the
   driver has, whatever it talks to, with C linkage and fixed integer widths. The
   program binds these by name at start-up; nothing else is exported. */
#ifndef TRAXIS_DRIVER_TRAXISDRV_H
#define TRAXIS_DRIVER_TRAXISDRV_H

#include <stdint.h>

#if defined(__GNUC__)
#define TRAXISDRV_API __attribute__((visibility("default")))
#else
#define TRAXISDRV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The adapter's description. Field order and widths are part of the interface:
   the program reads `maxSweepLength` and the reserved word after it as one
   32-bit value (low half first). */
typedef struct DriverConfig {
    int16_t hardwareType;      /* 1; -1 when DVRCONFIG found no port */
    uint16_t channelInfo;      /* bits 0-4: number of channels */
    int16_t triggerModeLimit;  /* largest trigger mode accepted */
    int16_t rangeCount;        /* entries of rangeTable */
    const uint16_t *rangeTable; /* full scale per range, millivolts */
    int16_t sweepRateCount;    /* usable entries of sweepTable */
    int16_t firstBlockRate;    /* rate indices from here on use block mode */
    const int32_t *sweepTable; /* sample interval per rate index, ns; 0-terminated */
    int16_t maxSweepLength;    /* samples per channel */
    int16_t reserved;          /* always 0: high half of the 32-bit length limit */
} DriverConfig;

/* What a build is, as DVRKIND says: the hardware type cannot tell, since every
   build reports -1 when it finds no device (the simulated one when there is no
   printer port, though it needs none). A library without DVRKIND is taken for
   an adapter on the printer port. */
enum {
    TRAXIS_KIND_PORT_ADAPTER = 0, /* the adapter on a printer port */
    TRAXIS_KIND_SIMULATED = 1,    /* the simulated adapter */
    TRAXIS_KIND_SOUND_INPUT = 2,  /* the sound card's input */
    TRAXIS_KIND_INSTRUMENT = 3    /* an oscilloscope through libsigrok */
};

/* Hardware type codes the program knows besides 1 (adapters of other drivers
   with the same exports), and the code of instruments with 8-bit samples, which the program
   does not list and so draws as it draws the adapter's (256 codes, lists refilled). */
enum { TRAXIS_TYPE_B = 200, TRAXIS_TYPE_C = 212, TRAXIS_TYPE_D = 216, TRAXIS_TYPE_8BIT = 208 };

/* The caller's window for the rubber-band selection exports: a small table of
   drawing operations, so the driver needs no toolkit. `window` is passed back
   to every operation unchanged. */
typedef struct TraxisWindow TraxisWindow;
struct TraxisWindow {
    void *window;
    void *(*getDC)(TraxisWindow *w);                 /* client-area drawing context */
    void (*releaseDC)(TraxisWindow *w, void *dc);
    int16_t (*setROP2)(void *dc, int16_t mode);      /* returns the previous mode */
    void (*moveTo)(void *dc, int16_t x, int16_t y);
    void (*lineTo)(void *dc, int16_t x, int16_t y);  /* end point not drawn */
    void (*patBltInvert)(void *dc, int16_t x, int16_t y, int16_t w, int16_t h);
    TraxisWindow *(*setCapture)(TraxisWindow *w);    /* returns the previous holder */
    void (*releaseCapture)(void);
};

/* Pen modes for setROP2. */
enum { TRAXIS_R2_NOTXORPEN = 10, TRAXIS_R2_COPYPEN = 13 };

/* Rubber-band rectangle, owned by the caller; not normalised. */
typedef struct TraxisSelRect {
    int16_t left, top, right, bottom;
} TraxisSelRect;

/* Lifecycle (configuration, timer, tick counter). */
TRAXISDRV_API DriverConfig *DVRCONFIG(int16_t portIndex);
TRAXISDRV_API void STARTDVR(int16_t portIndex);
TRAXISDRV_API void ENDDVR(void);
TRAXISDRV_API void TIMERCLK(uint16_t timerId, uint16_t msg, uint32_t user, uint32_t r1,
                            uint32_t r2);
TRAXISDRV_API uint16_t CHKSTATUS(void);
TRAXISDRV_API void START_DELAY(void);
TRAXISDRV_API int16_t TEST_DELAY(uint16_t limit);
TRAXISDRV_API uint16_t READ_DELAY(void);
TRAXISDRV_API int16_t WEP(int16_t exitCode);
/* What the build is: one of TRAXIS_KIND_... */
TRAXISDRV_API int16_t DVRKIND(void);

/* Adapter settings and acquisition. */
TRAXISDRV_API int16_t SET_VPORT(int16_t channel, int16_t range);
TRAXISDRV_API int16_t SET_ACDC(int16_t channel, int16_t coupling);
TRAXISDRV_API int16_t SET_SWEEP(int16_t rateIndex);
TRAXISDRV_API int16_t SET_COUNT(int16_t length);
TRAXISDRV_API int16_t SET_TRIG(int16_t mode, int16_t level, int16_t source);
TRAXISDRV_API int16_t TRIGCAPDLY(int16_t delay);
TRAXISDRV_API int16_t SET_CHANS(int16_t mask);
TRAXISDRV_API uint16_t READ_SAMPLES(int16_t *dest1, int16_t *dest2, uint16_t maxCount);
TRAXISDRV_API int16_t CHK_TRACE(void);

/* Pre-trigger, an optional export: only the builds that trigger in software on a stream of
   frames (the sound input, streaming devices of the instrument build) have it, and callers
   look it up and do without it. It sets how many samples of every sweep armed from then on
   come before the trigger: 0 (none, the default) to the sweep length (more is taken as the
   sweep length, less than 0 as 0). A triggered sweep then starts that many samples before
   the sample at which the trigger condition is met, which becomes sample `samples` of the
   sweep; a trigger is taken only once that many samples have come since the sweep was
   armed. TRIGCAPDLY's delay is not applied while the count is above 0. An untriggered
   sweep (mode 0, or a source the build cannot see) starts at once. Returns the count in
   force for the current sweep length. */
TRAXISDRV_API int16_t SET_PRETRIG(int16_t samples);

/* The driver's latest message, an optional export: the builds whose device can be lost and
   found again while they run (the sound input, the instrument build) have it, and callers look
   it up and do without it (a library without it only prints its messages). Every line the
   driver prints on stderr ("the instrument is gone: ...", "the instrument is back") is also
   kept, the latest in place of one not yet taken, until this export hands it over: it copies
   the line without the "traxisdrv: " prefix into `dest` as a zero-terminated string of at most
   `size` - 1 bytes (and at most 255; a longer line is cut before a character), forgets it and
   returns the bytes copied. It returns 0 with `dest` made empty when there is no line, and 0
   with nothing written (the line kept) when `dest` is null or `size` is 0. Safe to call from
   any thread while the driver captures. */
TRAXISDRV_API int16_t DVRMESSAGE(char *dest, uint16_t size);

/* Rubber-band selection, drawn by inverting pixels. */
TRAXISDRV_API TraxisWindow *STARTSELECTION(TraxisWindow *w, int16_t x, int16_t y,
                                           TraxisSelRect *rect, uint16_t mode);
TRAXISDRV_API int16_t UPDATESELECTION(TraxisWindow *w, int16_t x, int16_t y,
                                      TraxisSelRect *rect, uint16_t mode);
TRAXISDRV_API void ENDSELECTION(TraxisWindow *w, int16_t x, int16_t y, TraxisSelRect *rect);
TRAXISDRV_API int16_t CLEARSELECTION(TraxisWindow *w, TraxisSelRect *rect, uint16_t mode);

#ifdef __cplusplus
}
#endif

#endif
