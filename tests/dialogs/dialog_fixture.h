// SPDX-License-Identifier: GPL-3.0-or-later
// What the setup dialog tests share: a recording driver table, the standard adapter
// description, a frame with a sweep-rate list, a live and a second (not live) document, and
// a way to drive a modal dialog from inside.
#ifndef TRAXIS_TESTS_DIALOGS_DIALOG_FIXTURE_H
#define TRAXIS_TESTS_DIALOGS_DIALOG_FIXTURE_H

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "acquisition/vorlan.h"
#include "platform/dlgtemplate.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Replaces the adapter and the main window for the dialog tests: driver functions write down their
// calls, and small list and view classes remember what they were told. DialogTest plugs these into
// the program-wide state in SetUp, the dialog or command under test reaches them from there, and
// the test reads the records afterwards. TearDown takes them out again. The call list is one
// static object shared by every test in the process, so each SetUp has to empty it.
inline std::vector<std::string> &driverCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

inline void Record(const std::string &call)
{
    driverCalls().push_back(call);
}

// Each recorded call becomes one string with its arguments in order, so channel 0 with range 6
// gives "SET_VPORT(0,6)". Tests compare these strings exactly, including their order.
inline DriverApi RecordingDriver()
{
    DriverApi api;
    api.SET_VPORT = [](int16_t c, int16_t r) -> int16_t {
        Record("SET_VPORT(" + std::to_string(c) + "," + std::to_string(r) + ")");
        return 0;
    };
    api.SET_ACDC = [](int16_t c, int16_t v) -> int16_t {
        Record("SET_ACDC(" + std::to_string(c) + "," + std::to_string(v) + ")");
        return 0;
    };
    api.SET_SWEEP = [](int16_t r) -> int16_t {
        Record("SET_SWEEP(" + std::to_string(r) + ")");
        return 0;
    };
    api.SET_COUNT = [](int16_t n) -> int16_t {
        Record("SET_COUNT(" + std::to_string(n) + ")");
        return 0;
    };
    api.SET_TRIG = [](int16_t m, int16_t l, int16_t s) -> int16_t {
        Record("SET_TRIG(" + std::to_string(m) + "," + std::to_string(l) + "," + std::to_string(s)
               + ")");
        return 0;
    };
    api.SET_CHANS = [](int16_t mask) -> int16_t {
        Record("SET_CHANS(" + std::to_string(mask) + ")");
        return 0;
    };
    // Answered but not recorded, so this call does not appear in the lists the tests compare.
    api.TRIGCAPDLY = [](int16_t) -> int16_t { return 0; };
    return api;
}

// The adapter's standard tables: eight ranges, twenty rates (100 s ... 50 us per division).
inline const DriverConfig &StandardConfig()
{
    // Full scale in millivolts: index 5 is 600 and is listed as "600 mV FS".
    static const uint16_t ranges[] = {30000, 15000, 6000, 3000, 1500, 600, 300, 150};
    // Nanoseconds per sample, with 50 samples to a division: 2000000000 ns * 50 is 100 s and 1000
    // ns * 50 is 50 us. The closing 0 lies beyond the twenty counted rates.
    static const int32_t rates[] = {2000000000, 1000000000, 400000000, 200000000, 100000000,
                                    40000000,   20000000,   10000000,  4000000,   2000000,
                                    1000000,    400000,     200000,    100000,    40000,
                                    20000,      10000,      4000,      2000,      1000,
                                    0};
    // Static like the arrays it points to, so the pointer kept in hardwareSelection() stays valid
    // across tests.
    static const DriverConfig config{1, 2, 2, 8, ranges, 20, 16, rates, 16384, 0};
    return config;
}

// A list that remembers its entries and how often it was refilled.
class RecordingList : public UiList {
public:
    void ResetContent() override
    {
        entries.clear();
        ++resets;
    }
    void InsertString(int16_t index, const std::string &text) override
    {
        // An index past the end appends. So does a negative one, because it turns into a huge
        // size_t before the comparison.
        entries.insert(entries.begin() + std::min<size_t>(index, entries.size()), text);
    }
    void SetCurSel(int16_t index) override { selected = index; }
    int16_t GetCurSel() const override { return selected; }

    std::vector<std::string> entries;
    int resets = 0;
    int16_t selected = -1;
};

class FakeFrame : public UiFrame {
public:
    UiList *BarList(BarControl control) override
    {
        // Any other bar list is reported as null.
        return control == BarControl::SweepRate ? &rateList : nullptr;
    }
    RecordingList rateList;
};

class HintRecorder : public DocView {
public:
    void OnUpdate(DocView *, int16_t hint) override { hints.push_back(hint); }
    std::vector<int16_t> hints;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsState().Reset();
        documentState().Reset();
        sweepCycle().Reset();
        hardwareSelection().Reset();
        hardwareSelection().driverConfig = &StandardConfig();
        savedDriver = driverApi();
        driverApi() = RecordingDriver();
        // Emptied before the documents are made, so a driver call made by OnNewDocument would show
        // up in the test's list.
        driverCalls().clear();
        InstallUiFrame(&frame);
        live.OnNewDocument();
        other.OnNewDocument();
        documentState().currentDocument = &live;
        // Views join after OnNewDocument, so updates sent while the documents are being set up are
        // not among the hints.
        live.AddView(&liveViews);
        other.AddView(&otherViews);
    }
    void TearDown() override
    {
        // The hook may hold references to locals of the finished test, and the frame is a member
        // of this fixture; neither may stay installed after it.
        CDialog::SetModalHook({});
        InstallUiFrame(nullptr);
        driverApi() = savedDriver;
        hardwareSelection().Reset();
        documentState().Reset();
        settingsState().Reset();
        sweepCycle().Reset();
    }
    // The next DoModal runs `drive` on the open dialog instead of waiting for the user.
    void WhenOpen(std::function<void(CDialog &)> drive) { CDialog::SetModalHook(std::move(drive)); }

    static void SetEdit(CDialog &d, int id, const char *text) { d.Item<QLineEdit>(id)->setText(text); }
    static void Pick(CDialog &d, int id, int index) { d.Item<QComboBox>(id)->setCurrentIndex(index); }
    // click() on a disabled button does nothing, so a press has an effect only where the user's
    // would.
    static void Press(CDialog &d, int id) { d.Item<QAbstractButton>(id)->click(); }

    DriverApi savedDriver;
    FakeFrame frame;
    MessageBoxRecorder boxes;
    HintRecorder liveViews, otherViews;
    // Declared after the views so that the documents are destroyed first, while the views they
    // point to still exist.
    CTraxisDoc live, other;
};

#endif
