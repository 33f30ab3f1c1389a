// SPDX-License-Identifier: GPL-3.0-or-later
// A scope view on a live document with known samples, on a clean program state, with the
// main frame's services recorded.
#ifndef TRAXIS_TESTS_SCOPE_TRAXIVW_FIXTURE_H
#define TRAXIS_TESTS_SCOPE_TRAXIVW_FIXTURE_H

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "acquisition/vorlan.h"
#include "files/logfiles.h"
#include "platform/docview.h"
#include "scope/traxivw.h"
#include "scope/core/vcalcs.h"
#include "tests/support/program_state.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lets a test feed samples to a document and inspect what the attached view painted. SetUp
// installs the recording frame, then builds the document and the view on it, and TearDown takes
// them apart in the opposite order. StartSweep zeroes the sample counts, Deliver writes codes into
// the document's buffers, and both notify the views with a hint. Pixel and Count then read the
// view's surface, while the frame's members show which status, pane and bar calls were made.
class RecordingFrame : public UiFrame {
public:
    void SetStatus(int16_t state) override { statuses.push_back(state); }
    void SetReadoutPane(int16_t index, const std::string &text) override
    {
        // An index outside 0 to 3 is dropped, so it cannot write past the array.
        if (index >= 0 && index < 4)
            panes[static_cast<size_t>(index)] = text;
    }
    void EnableBars() override { ++enables; }
    void DisableBars() override { ++disables; }

    std::array<std::string, 4> panes;
    std::vector<int16_t> statuses;
    int enables = 0;
    int disables = 0;
};

class ScopeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramValues();
        InstallUiFrame(&frame);
        doc = std::make_unique<CTraxisDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        documentState().currentDocument = doc.get();
        view = std::make_unique<CTraxisView>();
        view->SetDocument(doc.get());
        view->OnInitialUpdate();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // To look at what a test left on the surface: TRAXIS_SNAPSHOT_DIR=/some/dir.
        const QString dir = qEnvironmentVariable("TRAXIS_SNAPSHOT_DIR");
        // The view is still null if SetUp stopped at its assertion, because TearDown runs even
        // then.
        if (!dir.isEmpty() && view)
            view->Surface().save(dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
        // The view was given a raw pointer to the document, so it goes first, while that document
        // still exists.
        view.reset();
        doc.reset();
        InstallUiFrame(nullptr);
    }

    // Fills both channels over [0, count) and announces them as one stretch.
    void Deliver(int count, const std::function<int16_t(int, int)> &code, int16_t hint = HINT_NEW_SAMPLES)
    {
        // Both channels start at channel 0's count, so earlier samples stay as they are: with 100
        // read and a count of 250, indices 100 to 249 are written.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = doc->samplesRead[0]; i < count; ++i)
                doc->sampleBuffers[ch][static_cast<size_t>(i)] = code(ch, i);
        doc->samplesRead[0] = doc->samplesRead[1] = static_cast<int16_t>(count);
        doc->UpdateAllViews(nullptr, hint);
    }

    void StartSweep()
    {
        doc->samplesRead[0] = doc->samplesRead[1] = 0;
        doc->samplesShown[0] = doc->samplesShown[1] = 0;
        doc->UpdateAllViews(nullptr, HINT_SWEEP_START);
    }

    // Alpha is forced to opaque so that the result compares equal to the colour constants below.
    QRgb Pixel(int x, int y) const { return view->Surface().pixel(x, y) | 0xff000000u; }

    // Pixels of `colour` inside the given columns and rows.
    int Count(QRgb colour, int x0, int x1, int y0 = 0, int y1 = 499) const
    {
        // Both bounds are inclusive: columns 10 to 12 cover three pixels per row.
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += Pixel(x, y) == colour;
        return n;
    }

    static constexpr QRgb kBlack = 0xff000000u;
    static constexpr QRgb kWhite = 0xffffffffu;
    static constexpr QRgb kBlue = 0xff0000ffu;
    static constexpr QRgb kRed = 0xffff0000u;

    RecordingFrame frame;
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CTraxisView> view;
};

#endif
