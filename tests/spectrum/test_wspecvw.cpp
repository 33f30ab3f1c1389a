// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window on a live document, as its retained surface, the status panes, the
// clipboard and the calculator show it.
#include "spectrum/wspecvw.h"

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"
#include "acquisition/vorlan.h"
#include "files/logfiles.h"
#include "platform/clipboard.h"
#include "platform/docview.h"
#include "resources/menus.h"
#include "scope/readouts.h"
#include "platform/msgbox.h"
#include "spectrum/core/calcspec.h"
#include "tests/support/program_state.h"
#include "tests/support/text_box_page.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace {

class PaneRecorder : public UiFrame {
public:
    void SetReadoutPane(int16_t index, const std::string &text) override
    {
        if (index >= 0 && index < 4) {
            panes[static_cast<size_t>(index)] = text;
        }
    }
    std::array<std::string, 4> panes;
};

// The metrics of a stock font as a drawing context on an image gives them.
TEXTMETRIC StockFontMetrics(int font)
{
    QImage probe(10, 10, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SelectStockObject(font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(tm);
    return tm;
}

constexpr QRgb kWhite = 0xffffffffu;
constexpr QRgb kBlue = 0xff0000ffu;
constexpr QRgb kRed = 0xffff0000u;

class SpectrumViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramValues();
        spectrumViewState().Reset();
        InstallUiFrame(&frame);
        doc = std::make_unique<CTraxisDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        documentState().currentDocument = doc.get();
        doc->sweepSettings.samplePeriodNs = 20000; // 25 kHz Nyquist frequency
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 8200; ++i) {
                // Bin 16 of 256 on channel 1, bin 40 on channel 2.
                const double cycles = ch == 0 ? 16.0 : 40.0;
                doc->sampleBuffers[ch][i] =
                    static_cast<int16_t>(std::lround(100.0 * std::sin(2 * M_PI * cycles * i / 256)));
            }
            doc->samplesRead[ch] = 8200;
        }
        view = std::make_unique<CWspecView>();
        view->SetDocument(doc.get());
        view->OnInitialUpdate();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        view.reset();
        doc.reset();
        InstallUiFrame(nullptr);
    }

    QRgb Pixel(int x, int y) const { return view->Surface().pixel(x, y) | 0xff000000u; }

    int Count(QRgb colour, int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                n += Pixel(x, y) == colour;
            }
        }
        return n;
    }

    int PlotCount(QRgb colour) const
    {
        return Count(colour, view->plotRect.left + 1, view->plotRect.right - 1,
                     view->plotRect.top + 1, view->plotRect.bottom - 1);
    }

    // One sweep as the sweep cycle announces it: start, then complete.
    void CompleteSweep()
    {
        doc->UpdateAllViews(nullptr, HINT_SWEEP_START);
        doc->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
    }

    PaneRecorder frame;
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CWspecView> view;
};

TEST_F(SpectrumViewTest, TraceRunsThroughEveryBinFourPixelsApart)
{
    CompleteSweep();
    EXPECT_EQ(view->plotWidth, 512);
    EXPECT_EQ(view->pixelsPerBin, 4);
    EXPECT_EQ(view->GetTotalSize(), (CSize{512 + kSpectrumMarginsWidth, 860}));
    // The polyline passes through each bin's point; LineTo leaves out only the last one.
    for (int i = 0; i < 127; ++i) {
        ASSERT_EQ(Pixel(kSpectrumPlotLeft + 4 * i, 60 + view->traceY[0][i]), kBlue) << i;
    }
    // The peak at bin 16 is the highest point.
    const auto &y = view->traceY[0];
    EXPECT_EQ(std::min_element(y.begin(), y.begin() + 128) - y.begin(), 16);
    EXPECT_EQ(PlotCount(kRed), 0);
}

TEST_F(SpectrumViewTest, LargestSizeMakesTheWindowScroll)
{
    view->exponentSetting = 13;
    view->binsShown = 4096;
    view->Layout();
    CompleteSweep();
    EXPECT_EQ(view->plotWidth, 4096);
    EXPECT_EQ(view->pixelsPerBin, 1);
    EXPECT_EQ(view->GetTotalSize(), (CSize{4096 + kSpectrumMarginsWidth, 860}));
    EXPECT_EQ(view->Surface().width(), 4096 + kSpectrumMarginsWidth);
    EXPECT_EQ(Pixel(kSpectrumPlotLeft + 4096, 400), 0xff000000u); // the frame's right edge
}

TEST_F(SpectrumViewTest, ChangingTheReadoutChannelErasesTheOldTraceOnce)
{
    CompleteSweep();
    ASSERT_GT(PlotCount(kBlue), 100);
    readoutState().readoutChannel = 1;
    view->OnRefreshReadouts();
    QCoreApplication::processEvents();
    CompleteSweep();
    EXPECT_EQ(PlotCount(kBlue), 0);
    EXPECT_GT(PlotCount(kRed), 100);
    const auto &y = view->traceY[1];
    EXPECT_EQ(std::min_element(y.begin(), y.begin() + 128) - y.begin(), 40);
}

TEST_F(SpectrumViewTest, NewSweepsReplaceTheTraceWithoutRepainting)
{
    CompleteSweep();
    const std::vector<int16_t> first = view->traceY[0];
    for (int i = 0; i < 8200; ++i) {
        doc->sampleBuffers[0][i] = static_cast<int16_t>(i % 7 == 0 ? 60 : -10);
    }
    CompleteSweep();
    EXPECT_FALSE(view->IsRepaintPending());
    ASSERT_NE(view->traceY[0], first);
    // Every pixel of blue lies on the new polyline: the old one is gone.
    QImage expected(view->Surface().size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        CDC dc(&expected);
        for (int i = 0; i + 1 < 128; ++i) {
            dc.SelectPen(CPen{PS_SOLID, 0, RGB(0, 0, 255)});
            dc.MoveTo(kSpectrumPlotLeft + 4 * i, 60 + view->traceY[0][i]);
            dc.LineTo(kSpectrumPlotLeft + 4 * (i + 1), 60 + view->traceY[0][i + 1]);
        }
    }
    for (int y = 61; y < 660; ++y) {
        for (int x = kSpectrumPlotLeft + 1; x < kSpectrumPlotLeft + 512; ++x) {
            if (Pixel(x, y) == kBlue) {
                ASSERT_EQ(expected.pixel(x, y) | 0xff000000u, kBlue) << x << "," << y;
            }
        }
    }
}

TEST_F(SpectrumViewTest, MouseClicksPlaceCursorsAndFillThePanes)
{
    CompleteSweep();
    view->OnLButtonDown(CPoint{kSpectrumPlotLeft + 508, 60 + 300});
    EXPECT_EQ(frame.panes[0], "  25.000 KHz");
    EXPECT_EQ(view->cursors[0].cursorX[0], 508);
    EXPECT_EQ(Pixel(kSpectrumPlotLeft + 508, 200), kBlue); // pair 1: solid line in the trace colour
    view->OnLButtonDown(CPoint{kSpectrumPlotLeft - 10, 60 + 300});
    EXPECT_EQ(view->cursors[0].cursorX[0], 508);
    view->OnLButtonDown(CPoint{kSpectrumPlotLeft - 25, 60 + 300});
    EXPECT_EQ(view->cursors[0].cursorX[0], -1);
    EXPECT_EQ(frame.panes[0], "X - Cursor 1");
    EXPECT_EQ(Count(kBlue, kSpectrumPlotLeft + 508, kSpectrumPlotLeft + 508, 61, 90), 0); // its line is erased

    view->OnRButtonDown(CPoint{kSpectrumPlotLeft, 60 + 600});
    EXPECT_EQ(view->activeCursorPair, 1);
    EXPECT_EQ(frame.panes[2], "   0.000 Hz");
    view->OnKeyDown(VK_RIGHT, 1);
    EXPECT_EQ(view->cursors[0].cursorX[1], 1);
    EXPECT_EQ(frame.panes[3], view->StatusTextY(0, 1));

    // With both X cursors set the "BW" readout shows at once, left of the plot.
    const int l = StockFontMetrics(ANSI_VAR_FONT).tmHeight + 2;
    const int bandTop = 60 + 6 * l;
    EXPECT_EQ(Count(0xff000000u, 0, kSpectrumPlotLeft - 5, bandTop, bandTop + 2 * l - 1), 0);
    view->OnLButtonDown(CPoint{kSpectrumPlotLeft + 100, 60 + 300});
    EXPECT_EQ(view->bandValid, 1);
    EXPECT_GT(Count(0xff000000u, 0, kSpectrumPlotLeft - 5, bandTop, bandTop + 2 * l - 1), 20);
    // Removing X cursor 1 blanks "BW" and its value, however much wider they were than the
    // blanks that replace them.
    view->OnLButtonDown(CPoint{kSpectrumPlotLeft - 25, 60 + 300});
    EXPECT_EQ(view->bandValid, 0);
    EXPECT_EQ(Count(0xff000000u, 0, kSpectrumPlotLeft - 5, bandTop, bandTop + 2 * l - 1), 0);
}

TEST_F(SpectrumViewTest, AveragingKeysSetTheModeAndRestartTheCount)
{
    SpectrumCalculator &calc = spectrumCalculator();
    struct Case {
        unsigned key;
        int16_t mode;
    } cases[] = {{'B', 1}, {'p', -1}, {'f', 0}, {'b', 1}};
    // The window shows its spectrum, as once it has had the focus: the keys only restart the
    // count, the next spectrum is the first of the new average.
    doc->UpdateAllViews(nullptr, HINT_LOCATION);
    ASSERT_TRUE(view->HoldsItsSpectrum());
    for (const Case &c : cases) {
        calc.averageCount = 9;
        view->OnChar(c.key, 1);
        EXPECT_EQ(calc.averagingMode, c.mode) << char(c.key);
        EXPECT_EQ(calc.averageCount, 0);
    }
    CompleteSweep();
    CompleteSweep();
    EXPECT_EQ(calc.averageCount, 2);
    // Peak hold: the trace never falls while the input weakens.
    view->OnChar('P', 1);
    CompleteSweep();
    const std::vector<int16_t> before = view->traceY[0];
    for (int i = 0; i < 8200; ++i) {
        doc->sampleBuffers[0][i] = static_cast<int16_t>(doc->sampleBuffers[0][i] / 4);
    }
    CompleteSweep();
    for (int i = 0; i < 128; ++i) {
        ASSERT_LE(view->traceY[0][i], before[i] + 1) << i; // +1: the level scale may move
    }
}

TEST_F(SpectrumViewTest, CopyTextPutsOneLinePerBinOnTheClipboard)
{
    CompleteSweep();
    view->OnCmdMsg(ID_EDIT_COPY_TEXT, nullptr);
    const QString text = QString::fromStdString(GetClipboardText());
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 128);
    EXPECT_TRUE(lines[0].startsWith("  0.000, "));
    EXPECT_TRUE(lines[1].startsWith("195.312, "));
}

TEST_F(SpectrumViewTest, BlocksNeverReachPastTheSamplesHeld)
{
    // A short sweep read from a file, and a location far beyond it.
    doc->samplesRead[0] = 300;
    doc->sweepSettings.displayLoc = 600;
    view->exponentSetting = 13;
    view->binsShown = 4096;
    view->Layout();
    CompleteSweep();
    doc->UpdateAllViews(nullptr, HINT_LOCATION);
    EXPECT_GT(spectrumCalculator().signalPower, 0.0f);
}

TEST_F(SpectrumViewTest, FocusMakesTheDocumentCurrentAndRefreshesThePanes)
{
    documentState().currentDocument = nullptr;
    view->OnSetFocus();
    EXPECT_EQ(documentState().currentDocument, doc.get());
    EXPECT_EQ(spectrumViewState().lastSpectrumView, view.get());
    EXPECT_EQ(viewFocus().currentView, view.get());
    EXPECT_EQ(frame.panes[1], "Y - Cursor 1");
    view->OnKillFocus();
    EXPECT_EQ(viewFocus().viewFocusLost, 1);
    view->OnDestroy();
    EXPECT_EQ(spectrumViewState().lastSpectrumView, nullptr);
    EXPECT_EQ(viewFocus().currentView, nullptr);
}

TEST_F(SpectrumViewTest, PrintingHoldsAcquisitionOnlyWhilePrinting)
{
    CompleteSweep();
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    view->PrintOnDevice(page);
    EXPECT_EQ(sweepCycle().holdMask, 0);
    int inked = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            inked += (page.pixel(x, y) | 0xff000000u) != kWhite;
        }
    }
    EXPECT_GT(inked, 1000);
}

} // namespace

TEST_F(SpectrumViewTest, LeftReadoutsAndLabelsShowWholeNumbersOfFiveDigits)
{
    // Right-aligned 5 pixels left of the plot: what is not blank must lie inside the window.
    view->dbScale = 0;
    view->levelTop = 10000.0f;
    view->levelBottom = -140.0f;
    view->bandValid = view->distortionValid = 1;
    view->bandValue = 99999.0f;
    view->distortion = 99999.0f;
    const std::string texts[] = {view->LevelTopLabel(), view->LevelBottomLabel(), view->BandValueText(),
                                 view->DistortionValueText(), view->BandLabel(), view->DistortionLabel(),
                                 CWspecView::AveragingModeLabel(0), CWspecView::AverageCountText(1, 32767)};
    QImage probe(10, 10, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SelectStockObject(ANSI_VAR_FONT);
    for (const std::string &text : texts) {
        const std::string shown = text.substr(text.find_first_not_of(' '));
        EXPECT_LE(dc.GetTextExtent(shown).cx, view->plotRect.left - 5) << "\"" << text << "\"";
    }
}

namespace {

// Every inked pixel of `text`, drawn alone as the view draws it at (x, y), lies on the
// surface and shows there: nothing of it is cut off at an edge or covered.
bool ShowsWhole(const CView &view, int x, int y, unsigned align, const std::string &text,
                int font = ANSI_VAR_FONT)
{
    const QImage &surface = view.Surface();
    constexpr int pad = 1000; // room around the surface for what would fall outside it
    QImage alone(surface.width() + 2 * pad, surface.height(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        CDC dc(&alone);
        dc.SelectStockObject(font);
        dc.SetTextAlign(align);
        dc.TextOut(x + pad, y, text);
    }
    QRect ink;
    for (int j = 0; j < alone.height(); ++j)
        for (int i = 0; i < alone.width(); ++i)
            if ((alone.pixel(i, j) & 0xFFFFFFu) != 0xFFFFFFu)
                ink |= QRect(i, j, 1, 1);
    if (ink.isEmpty() || ink.left() < pad || ink.right() >= pad + surface.width())
        return false;
    for (int j = ink.top(); j <= ink.bottom(); ++j)
        for (int i = ink.left(); i <= ink.right(); ++i)
            if ((alone.pixel(i, j) & 0xFFFFFFu) != (surface.pixel(i - pad, j) & 0xFFFFFFu))
                return false;
    return true;
}

} // namespace

TEST_F(SpectrumViewTest, ReadoutsBesideThePlotShowWholeHoweverLongTheirNumbers)
{
    // A x1000 probe and a large offset on the milliwatt scale give levels of 17 integer
    // digits; cursors 1 pixel apart in a gap between two lines give a distortion of millions;
    // a log series in a deep folder has a long path for the log line above the plot.
    logFileState().logBaseName = "/home/user/measurements/" + std::string(80, 'd') + "/log00000";
    sweepCycle().loggingOn = 1;
    doc->channelSettings[0].probeIndex = 5;
    doc->channelSettings[0].offsetVolts = -100000.0f;
    view->dbScale = 0;
    view->Layout();
    CompleteSweep();
    view->OnLButtonDown(CPoint{view->plotRect.left + 200, view->plotRect.top + 100});
    view->OnRButtonDown(CPoint{view->plotRect.left + 201, view->plotRect.top + 300});
    ASSERT_EQ(view->bandValid, 1);
    ASSERT_GT(view->distortion, 1e6f);
    QCoreApplication::processEvents();
    view->UpdateWindow();

    const TEXTMETRIC tm = StockFontMetrics(ANSI_VAR_FONT);
    const int l = tm.tmHeight + 2;
    const PlotRect &plot = view->plotRect;
    struct Shown {
        int y;
        unsigned align;
        std::string text;
    };
    const Shown left[] = {
        {plot.top, TA_RIGHT | TA_TOP, view->LevelTopLabel()},
        {plot.top + 7 * l, TA_RIGHT | TA_TOP, view->BandValueText()},
        {plot.top + 11 * l, TA_RIGHT | TA_TOP, view->DistortionValueText()},
        {plot.bottom, TA_RIGHT | TA_BOTTOM, view->LevelBottomLabel()},
    };
    for (const Shown &s : left) {
        EXPECT_TRUE(ShowsWhole(*view, plot.left - 5, s.y, s.align, s.text)) << "\"" << s.text << "\"";
    }
    const std::vector<std::string> table = view->CursorTableTexts();
    int y = plot.top + l;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i % 2 == 1 && table[i].find_first_not_of(' ') != std::string::npos) {
            EXPECT_TRUE(ShowsWhole(*view, plot.right + tm.tmMaxCharWidth, y, TA_LEFT | TA_BOTTOM, table[i]))
                << "\"" << table[i] << "\"";
        }
        y += i % 2 == 0 ? l : l + l / 2;
    }
    EXPECT_TRUE(ShowsWhole(*view, plot.left, plot.top - (StockFontMetrics(ANSI_FIXED_FONT).tmHeight + 2), TA_LEFT | TA_BOTTOM,
                           logFileState().logBaseName, ANSI_FIXED_FONT));
    // The scroll area holds all of it, and a click still lands where the plot is now.
    EXPECT_EQ(view->GetTotalSize().cx, view->plotWidth + view->leftMargin + view->rightMargin);
    view->OnLButtonDown(CPoint{plot.left + 100, plot.top + 100});
    EXPECT_EQ(view->cursors[0].cursorX[0], 100);
}

TEST_F(SpectrumViewTest, PrintedTextsStayOnThePageAndNoneCoversAnother)
{
    // Every readout shown: both cursor pairs, so the band, distortion and delta lines are set.
    CompleteSweep();
    view->OnLButtonDown(CPoint{view->plotRect.left + 100, view->plotRect.top + 50});
    view->OnRButtonDown(CPoint{view->plotRect.left + 300, view->plotRect.top + 150});
    ASSERT_EQ(view->bandValid, 1);
    // A letter page at 100 dots per inch.
    TextBoxPage page(QSize(850, 1100), 100);
    view->PrintOnDevice(page);
    ExpectTextsOnThePageAndUncovered(page);
}

TEST_F(SpectrumViewTest, AChannelSwitchedOffHasNoSpectrumAndTheWindowSaysSo)
{
    CompleteSweep();
    ASSERT_GT(PlotCount(kBlue), 100);
    const std::string note = "CH 1 is off: no spectrum";
    const auto noteShows = [&] {
        QImage alone(view->Surface().size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        CDC dc(&alone);
        dc.SelectStockObject(ANSI_VAR_FONT);
        dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        const int x = (view->plotRect.left + view->plotRect.right) / 2;
        const int y = view->plotRect.top + view->plotHeight / 2 - 4;
        dc.TextOut(x, y, note);
        const CSize ext = dc.GetTextExtent(note);
        const QRect box(x - ext.cx / 2, y - ext.cy, ext.cx, ext.cy);
        return view->Surface().copy(box) == alone.copy(box);
    };

    // Off: the next sweep takes the trace away, and it stays away after a repaint.
    doc->channelSettings[0].channelMode = 0;
    CompleteSweep();
    QCoreApplication::processEvents();
    EXPECT_EQ(PlotCount(kBlue), 0);
    EXPECT_TRUE(noteShows());
    EXPECT_EQ(view->OffNote(), note);
    view->OnLButtonDown(CPoint{view->plotRect.left + 100, view->plotRect.top + 100});
    EXPECT_TRUE(view->LeftColumnTexts()[4].find_first_not_of(' ') == std::string::npos) << "no band figure";
    {
        MessageBoxRecorder boxes;
        SetClipboardText("before");
        view->OnCopyText();
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text.toStdString(), note + ".");
        EXPECT_EQ(GetClipboardText(), "before");
    }

    // On again: the spectrum comes back and the note goes.
    doc->channelSettings[0].channelMode = 1;
    CompleteSweep();
    QCoreApplication::processEvents();
    EXPECT_GT(PlotCount(kBlue), 100);
    EXPECT_FALSE(noteShows());
}
