// SPDX-License-Identifier: GPL-3.0-or-later
// Test doubles for the acquisition core: a recording fake of the driver exports, a frame
// with fake bar controls that records the status states and errors, a view that records its
// hints, and a fixture that starts every test from the program's initial state.
#ifndef TRAXIS_TESTS_ACQUISITION_CORE_FIXTURE_H
#define TRAXIS_TESTS_ACQUISITION_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/document.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "driver/traxisdrv.h"

// Records every export call as text, e.g. "SET_TRIG(1,50,0)". The description is the
// standard adapter's unless a test changes it before using it.
class FakeDriver {
public:
    FakeDriver();
    ~FakeDriver();

    // Calls recorded since the last Take, then forgets them.
    std::vector<std::string> Take();

    DriverConfig config{};
    uint16_t rangeTable[8] = {30000, 15000, 6000, 3000, 1500, 600, 300, 150};
    int32_t sweepTable[30] = {};
    int16_t chkTrace = 0; // what CHK_TRACE returns
    int32_t staged = 0;   // sample pairs READ_SAMPLES hands out (then fewer)
    int32_t nextSample = 0; // value pattern position of the next staged pair
    std::vector<std::string> calls;

    static FakeDriver *current;
};

class FakeList : public UiList {
public:
    void ResetContent() override
    {
        items.clear();
        selected = -1;
    }
    void InsertString(int16_t index, const std::string &text) override
    {
        items.insert(items.begin() + std::min<size_t>(index, items.size()), text);
    }
    void SetCurSel(int16_t index) override { selected = index; }
    int16_t GetCurSel() const override { return selected; }
    std::vector<std::string> items;
    int16_t selected = -1;
};

class FakeTextBox : public UiTextBox {
public:
    void SetText(const std::string &t) override { text = t; }
    std::string GetText() const override { return text; }
    std::string text;
};

class FakeFrame : public UiFrame {
public:
    void SetStatus(int16_t state) override { statuses.push_back(state); }
    void ReportError(const std::string &message) override { errors.push_back(message); }
    void ShowMessage(const std::string &message) override { messages.push_back(message); }
    void SweepCycleWoken() override { ++wakes; }
    UiList *BarList(BarControl control) override { return &lists[control]; }
    UiTextBox *BarTextBox(BarControl control) override { return &boxes[control]; }
    FakeList &List(BarControl control) { return lists[control]; }
    std::vector<int16_t> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    int wakes = 0;
    std::map<BarControl, FakeList> lists;
    std::map<BarControl, FakeTextBox> boxes;
};

class RecordingView : public DocView {
public:
    void OnUpdate(DocView *, int16_t hint) override { hints.push_back(hint); }
    std::vector<int16_t> hints;
};

// Every program-wide value back to its initial state.
void ResetCoreState();

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new document through File New; the first becomes live. It is made current.
    CTraxisDoc &NewDocument();
    // What start-up does for the live document with the fake driver's description.
    void StartUpLive();

    FakeDriver driver;
    FakeFrame frame;
    RecordingView view;
    std::vector<std::unique_ptr<CTraxisDoc>> docs;
};

#endif
