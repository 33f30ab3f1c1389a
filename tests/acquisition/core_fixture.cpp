// SPDX-License-Identifier: GPL-3.0-or-later
#include "core_fixture.h"

#include <cstdio>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/vorlan.h"
#include "scope/core/vcalcs.h"

// A table of driver exports is filled with free functions that log their calls as text and answer
// from the FakeDriver that current points to. Because that pointer is shared, one fake driver can
// serve at a time. Around it, the fixture puts the program-wide state back before and after each
// test and builds documents on top. A test that needs a live document set up from the driver calls
// NewDocument before StartUpLive.
FakeDriver *FakeDriver::current = nullptr;

namespace {

template <typename... Args>
void Record(const char *name, Args... args)
{
    std::string text = std::string(name) + "(";
    // The extra 0 keeps the array from being empty when an export has no arguments; the loop never
    // prints it. Arguments 1 and 3 to SET_VPORT give "SET_VPORT(1,3)", and ENDDVR gives
    // "ENDDVR()".
    const long values[] = {static_cast<long>(args)..., 0};
    for (size_t i = 0; i < sizeof...(Args); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    FakeDriver::current->calls.push_back(text + ")");
}

// A triangle of period 40 codes around 0, so measurements see crossings.
int16_t Pattern(int32_t k, int channel)
{
    // Channel 0 runs from -50 at k = 0 through 0 at 10 up to 50 at 20, then back through 0 at 30.
    // The other channel has half that height, from -25 to 25.
    const int32_t p = k % 40;
    const int32_t v = p < 20 ? p * 5 - 50 : (40 - p) * 5 - 50;
    return static_cast<int16_t>(channel == 0 ? v : v / 2);
}

DriverConfig *FakeDVRCONFIG(int16_t port)
{
    Record("DVRCONFIG", port);
    return &FakeDriver::current->config;
}
void FakeSTARTDVR(int16_t port) { Record("STARTDVR", port); }
void FakeENDDVR() { Record("ENDDVR"); }
int16_t FakeSET_VPORT(int16_t c, int16_t r) { Record("SET_VPORT", c, r); return 0; }
int16_t FakeSET_ACDC(int16_t c, int16_t v) { Record("SET_ACDC", c, v); return 0; }
int16_t FakeSET_SWEEP(int16_t r) { Record("SET_SWEEP", r); return 0; }
int16_t FakeSET_COUNT(int16_t n) { Record("SET_COUNT", n); return 0; }
int16_t FakeSET_TRIG(int16_t m, int16_t l, int16_t s) { Record("SET_TRIG", m, l, s); return 0; }
int16_t FakeTRIGCAPDLY(int16_t d) { Record("TRIGCAPDLY", d); return 0; }
int16_t FakeSET_CHANS(int16_t m) { Record("SET_CHANS", m); return 0; }
int16_t FakeCHK_TRACE()
{
    Record("CHK_TRACE");
    return FakeDriver::current->chkTrace;
}
uint16_t FakeREAD_SAMPLES(int16_t *d1, int16_t *d2, uint16_t maxCount)
{
    Record("READ_SAMPLES", maxCount);
    FakeDriver &f = *FakeDriver::current;
    // With 100 pairs staged and a maxCount of 64, successive reads return 64, 36 and then 0.
    // nextSample runs on between them, so the triangle continues without a jump.
    const int32_t n = std::min<int32_t>(maxCount, f.staged);
    for (int32_t i = 0; i < n; ++i, ++f.nextSample) {
        d1[i] = Pattern(f.nextSample, 0);
        d2[i] = Pattern(f.nextSample, 1);
    }
    f.staged -= n;
    return static_cast<uint16_t>(n);
}

} // namespace

FakeDriver::FakeDriver()
{
    static const int32_t standard[30] = {
        2000000000, 1000000000, 400000000, 200000000, 100000000, 40000000, 20000000,
        10000000,   4000000,    2000000,   1000000,   400000,    200000,   100000,
        40000,      20000,      10000,     4000,      2000,      1000,     400,
        200,        100,        40,        20,        10,        4,         2,
        1,          0};
    std::copy(std::begin(standard), std::end(standard), sweepTable);
    config.hardwareType = 1;
    config.channelInfo = 0x0902;
    config.triggerModeLimit = 6;
    config.rangeCount = 8;
    // The description points into this object's own arrays, so a test can change a table entry in
    // place, and the object must outlive every use of config.
    config.rangeTable = rangeTable;
    config.sweepRateCount = 20;
    config.firstBlockRate = 12;
    config.sweepTable = sweepTable;
    config.maxSweepLength = 16384;
    config.reserved = 0;
    current = this;
    DriverApi &api = driverApi();
    api.DVRCONFIG = FakeDVRCONFIG;
    api.STARTDVR = FakeSTARTDVR;
    api.ENDDVR = FakeENDDVR;
    api.SET_VPORT = FakeSET_VPORT;
    api.SET_ACDC = FakeSET_ACDC;
    api.SET_SWEEP = FakeSET_SWEEP;
    api.SET_COUNT = FakeSET_COUNT;
    api.SET_TRIG = FakeSET_TRIG;
    api.TRIGCAPDLY = FakeTRIGCAPDLY;
    api.SET_CHANS = FakeSET_CHANS;
    api.READ_SAMPLES = FakeREAD_SAMPLES;
    api.CHK_TRACE = FakeCHK_TRACE;
}

FakeDriver::~FakeDriver()
{
    // The exports are taken out before current becomes null, since each fake would dereference it
    // when recording.
    driverApi() = DriverApi();
    current = nullptr;
}

std::vector<std::string> FakeDriver::Take()
{
    std::vector<std::string> taken;
    // The swap leaves calls empty, so the next Take returns only what was recorded after this one.
    taken.swap(calls);
    return taken;
}

void ResetCoreState()
{
    settingsState().Reset();
    sweepCycle().Reset();
    documentState().Reset();
    hardwareSelection().Reset();
    ResetLiveMeasurements();
    sweepCallOuts() = SweepCallOuts();
    settingsCallOuts() = SettingsCallOuts();
}

void CoreTest::SetUp()
{
    // The driver member is constructed before SetUp runs, so its exports are already in place
    // here.
    ResetCoreState();
    InstallUiFrame(&frame);
}

void CoreTest::TearDown()
{
    // The documents go first, while the frame is still installed and the program state still
    // stands, so their destructors run in the surroundings they were used in.
    docs.clear();
    InstallUiFrame(nullptr);
    ResetCoreState();
}

CTraxisDoc &CoreTest::NewDocument()
{
    docs.push_back(std::make_unique<CTraxisDoc>());
    CTraxisDoc &doc = *docs.back();
    doc.OnNewDocument();
    documentState().currentDocument = &doc;
    // Only a live document gets the recording view, so hints sent to other documents do not appear
    // in it.
    if (doc.isLive)
        doc.AddView(&view);
    return doc;
}

void CoreTest::StartUpLive()
{
    HardwareSelection &hw = hardwareSelection();
    hw.driverConfig = &driver.config;
    SelectHardwareType(driver.config.hardwareType);
    // The live document is used without a check, so one must exist by now.
    CTraxisDoc *live = documentState().liveDocument;
    InitSweepFromDriver(live->sweepSettings);
    for (int i = 0; i < 2; ++i) {
        // The index is set first because the call below receives nothing but these settings to
        // tell it which channel is meant.
        live->channelSettings[i].channelIndex = static_cast<int16_t>(i);
        InitChannelFromDriver(live->channelSettings[i]);
    }
}
