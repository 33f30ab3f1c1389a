// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum setup dialog driven through its controls, and what OK does to the window, the
// calculator and the live document.
#include "spectrum/spsetup.h"

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/ddx.h"
#include "platform/docview.h"
#include "resources/dlg_spsetup.h"
#include "scope/readouts.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/wspecvw.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace I = SpectrumSetupIds;

// Opens the spectrum setup dialog through the window's own menu command, works its controls from a
// hook and checks what OK or Cancel leaves in the window, the shared calculator, the sweep
// settings and the pending erase. The states and the calculator are reached through global
// accessors, so the states are reset before a new document and window are made for each test. Run
// installs the hook before it sends the command, because the dialog is driven and closed from
// inside that call. The last test also calls the functions that fill, limit and apply the dialog's
// values directly.
class SpectrumSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsState().Reset();
        sweepCycle().Reset();
        documentState().Reset();
        readoutState().Reset();
        viewFocus().Reset();
        doc = std::make_unique<CTraxisDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        // The sweep length follows the chosen size only for the document registered here; one test
        // clears it to show the difference.
        documentState().currentDocument = doc.get();
        doc->sweepSettings.samplePeriodNs = 20000;
        view = std::make_unique<CWspecView>();
        view->SetDocument(doc.get());
        view->OnInitialUpdate();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The hook refers to locals of Run that are gone by now, so it must not outlive the test.
        CDialog::SetModalHook({});
        // The window goes first because it was given a plain pointer to the document.
        view.reset();
        doc.reset();
    }

    // Runs the command with `drive` working the open dialog, then OK (or Cancel).
    void Run(const std::function<void(CDialog &)> &drive, bool ok = true)
    {
        CDialog::SetModalHook([&](CDialog &dialog) {
            drive(dialog);
            // Clicking the button takes the dialog's normal way out, so its values are handed over
            // as they would be for a user.
            dialog.Item<QAbstractButton>(ok ? IDOK : IDCANCEL)->click();
        });
        view->OnCmdMsg(ID_SETUP_SPECTRUM, nullptr);
    }

    static void Pick(CDialog &dialog, int list, int index)
    {
        dialog.Item<QComboBox>(list)->setCurrentIndex(index);
    }

    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CWspecView> view;
};

TEST_F(SpectrumSetupTest, OpensWithTheWindowsSettings)
{
    view->dbScale = 0;
    view->windowSetting = 3;
    view->rangeSelection = 4;
    // The averaging mode belongs to the calculator, not to the window, so the dialog has to
    // collect its settings from both.
    spectrumCalculator().averagingMode = -1;
    Run([](CDialog &dialog) {
        EXPECT_EQ(dialog.Item<QComboBox>(I::SizeList)->currentIndex(), 0);
        EXPECT_EQ(dialog.Item<QComboBox>(I::WindowList)->currentIndex(), 3);
        EXPECT_EQ(dialog.Item<QComboBox>(I::RangeList)->currentIndex(), 4);
        EXPECT_FALSE(dialog.Item<QAbstractButton>(I::DbCheck)->isChecked());
        EXPECT_TRUE(dialog.Item<QAbstractButton>(I::PeakRadio)->isChecked());
        EXPECT_EQ(dialog.Item<QComboBox>(I::SizeList)->count(), 6);
        EXPECT_EQ(dialog.Item<QComboBox>(I::RangeList)->count(), 10);
    }, false);
    EXPECT_EQ(sweepCycle().erasePending, 0); // Cancel changes nothing
}

TEST_F(SpectrumSetupTest, LargestSizeLengthensTheLiveSweepAndWidensTheWindow)
{
    Run([](CDialog &dialog) { Pick(dialog, I::SizeList, 5); });
    // Size index 5 is exponent 8 + 5 = 13, or 8192 points, and the sweep is made long enough to
    // fill them.
    EXPECT_EQ(doc->sweepSettings.sweepLength, 8200);
    EXPECT_EQ(view->exponentSetting, 13);
    EXPECT_EQ(view->plotWidth, 4096);
    EXPECT_EQ(spectrumCalculator().fftSize, 8192);
    EXPECT_EQ(sweepCycle().erasePending, 1);

    Run([](CDialog &dialog) { Pick(dialog, I::SizeList, 0); });
    // A smaller size also shortens the sweep again, to 500 samples for 256 points.
    EXPECT_EQ(doc->sweepSettings.sweepLength, 500);
    EXPECT_EQ(view->binsShown, 128);
    EXPECT_EQ(view->pixelsPerBin, 4);
}

TEST_F(SpectrumSetupTest, AChangeOnADocumentThatIsNotLiveLeavesItsSweepLength)
{
    documentState().currentDocument = nullptr;
    Run([](CDialog &dialog) {
        Pick(dialog, I::SizeList, 2);
        dialog.Item<QAbstractButton>(I::LogCheck)->click();
    });
    EXPECT_EQ(doc->sweepSettings.sweepLength, 500);
    EXPECT_EQ(view->logFrequency, 1);
    // The window itself still takes the new size: index 2 is 1024 points and so 512 bins.
    EXPECT_EQ(view->binsShown, 512);
    EXPECT_EQ(view->pixelsPerBin, 0);
}

TEST_F(SpectrumSetupTest, OnlyTheAveragingChoiceChangesTheModeAtOnceWithoutALayout)
{
    SpectrumCalculator &calc = spectrumCalculator();
    calc.averagingMode = 1;
    // A count other than zero, so that a layout, which clears it, would show.
    calc.averageCount = 12;
    view->PlacePair(0, 0, 100, 100);
    Run([](CDialog &dialog) { dialog.Item<QAbstractButton>(I::PeakRadio)->click(); });
    EXPECT_EQ(calc.averagingMode, -1);
    EXPECT_EQ(calc.averageCount, 12);
    EXPECT_EQ(view->cursors[0].cursorX[0], 100); // no layout: the cursor stays
    EXPECT_EQ(sweepCycle().erasePending, 1);

    // Together with another change the layout resets the averaging.
    Run([](CDialog &dialog) {
        dialog.Item<QAbstractButton>(I::AvgRadio)->click();
        Pick(dialog, I::WindowList, 1);
    });
    EXPECT_EQ(view->windowSetting, 1);
    EXPECT_EQ(calc.windowType, 1);
    // The layout comes after the choice and wins: Avg was picked, yet the mode ends at 0.
    EXPECT_EQ(calc.averagingMode, 0);
    EXPECT_EQ(calc.averageCount, 0);
    EXPECT_EQ(view->cursors[0].cursorX[0], -1);
}

TEST_F(SpectrumSetupTest, OkWithoutChangesOnlyErases)
{
    view->PlacePair(0, 0, 100, 100);
    // No size leads to this length, so it would be overwritten if OK applied the size again
    // without a change.
    doc->sweepSettings.sweepLength = 1234;
    Run([](CDialog &) {});
    EXPECT_EQ(sweepCycle().erasePending, 1);
    EXPECT_EQ(doc->sweepSettings.sweepLength, 1234);
    EXPECT_EQ(view->cursors[0].cursorX[0], 100);
}

TEST_F(SpectrumSetupTest, PhaseAndScaleChoicesReachWindowAndCalculator)
{
    Run([](CDialog &dialog) {
        dialog.Item<QAbstractButton>(I::PhaseCheck)->click();
        // The decibel scale is on by default, so this click turns it off.
        dialog.Item<QAbstractButton>(I::DbCheck)->click();
        Pick(dialog, I::RangeList, 9);
    });
    EXPECT_EQ(view->phaseShown, 1);
    // The phase choice has two holders, the window that draws it and the calculator that works it
    // out, and they have to agree.
    EXPECT_EQ(spectrumCalculator().phaseEnabled, 1);
    EXPECT_EQ(view->dbScale, 0);
    EXPECT_EQ(view->rangeSelection, 9);
    // One value per column of the 512 pixel plot and one more, as for the level traces.
    EXPECT_EQ(view->phaseValues.size(), 513u);
}

TEST_F(SpectrumSetupTest, ARecordedSweepOffersOnlyTheSizesItHolds)
{
    // Samples held -> the largest size index offered; the live document offers all six.
    struct Case {
        int16_t live;
        int16_t held;
        int16_t largest;
    };
    // Each index doubles the points from 256 up, so 511 samples allow only index 0, 512 allow
    // index 1 and 4100 allow index 4 with 4096 points. With no samples index 0 is still offered,
    // so the list is not empty.
    for (const Case c : {Case{0, 0, 0}, Case{0, 511, 0}, Case{0, 512, 1}, Case{0, 1000, 1},
                         Case{0, 4100, 4}, Case{0, 8192, 5}, Case{1, 0, 5}}) {
        doc->isLive = c.live;
        doc->samplesRead[0] = c.held;
        SpectrumSetupValues values;
        // Asks for the largest size, so that the limit has to lower the choice as well as the
        // list.
        values.sizeIndex = 5;
        LimitSizesToSweep(values, doc.get());
        EXPECT_EQ(values.largestSizeIndex, c.largest) << c.held;
        EXPECT_EQ(values.sizeIndex, c.largest) << c.held;
        EXPECT_EQ(SizeLimitNote(values).empty(), c.largest == 5) << c.held;
    }

    // A log of 1000 samples: 256 and 512 points, the dialog says why, and a size beyond them
    // is never taken even when the list is made to show one.
    doc->isLive = 0;
    documentState().liveDocument = nullptr;
    doc->samplesRead[0] = 1000;
    doc->sweepSettings.sweepLength = 1000;
    Run([](CDialog &dialog) {
        EXPECT_EQ(dialog.Item<QComboBox>(I::SizeList)->count(), 2);
        EXPECT_EQ(dialog.Item<QLabel>(I::SizeNote)->text(),
                  QStringLiteral("The sweep holds 1000 samples: at most 512 points."));
        Pick(dialog, I::SizeList, 1);
    });
    EXPECT_EQ(view->exponentSetting, 9);
    // A recorded sweep keeps its length whatever size is chosen.
    EXPECT_EQ(doc->sweepSettings.sweepLength, 1000);

    SpectrumSetupValues values = SpectrumSetupFill(*view, spectrumCalculator());
    LimitSizesToSweep(values, doc.get());
    // Set after the limit was applied, so the limit has to hold in SpectrumSetupApply too: the
    // window stays at 512 points.
    values.sizeIndex = 5;
    SpectrumSetupApply(*view, spectrumCalculator(), values, values.averagingChoice);
    EXPECT_EQ(view->exponentSetting, 9);

    // The live document's dialog shows no note.
    doc->isLive = 1;
    documentState().liveDocument = doc.get();
    Run([](CDialog &dialog) {
        EXPECT_EQ(dialog.Item<QComboBox>(I::SizeList)->count(), 6);
        EXPECT_TRUE(dialog.Item<QLabel>(I::SizeNote)->text().isEmpty());
    }, false);
}

} // namespace
