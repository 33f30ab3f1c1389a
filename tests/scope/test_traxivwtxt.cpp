// SPDX-License-Identifier: GPL-3.0-or-later
// Labels and readout table, Copy Text and printing of the scope view.
#include "traxivw_fixture.h"

#include "acquisition/cformat.h"
#include "platform/clipboard.h"
#include "resources/menus.h"
#include "tests/support/text_box_page.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <functional>
#include <sstream>

namespace {

// `text` drawn alone with the fixed font at (x, y), aligned left and bottom.
QImage TextAlone(int x, int y, const std::string &text, int font = ANSI_FIXED_FONT, unsigned align = TA_LEFT | TA_BOTTOM)
{
    // The size matches the unscrolled picture of the scope view, so view coordinates can be used
    // unchanged. The white fill matters because the comparisons take in the background around the
    // glyphs.
    QImage img(700, 500, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc(&img);
    dc.SelectStockObject(font);
    dc.SetTextAlign(align);
    dc.TextOut(x, y, text);
    return img;
}

// Takes the line height from the same ReadoutLineHeight the texts are laid out by, so the expected
// positions follow whatever font is installed. One pixel of image is enough to give the CDC
// something to measure on.
int LineHeight()
{
    QImage img(1, 1, QImage::Format_RGB32);
    CDC dc(&img);
    dc.SelectStockObject(ANSI_FIXED_FONT);
    return ReadoutLineHeight(dc);
}

// Splits at CR LF and drops a tail that has no terminator. A count of 500 lines therefore also
// proves that the last line is ended: without its CR LF only 499 would come back.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace

TEST(ScopeReadouts, SweepRateAndVoltsPerDivisionTexts)
{
    const std::pair<int32_t, const char *> rates[] = {
        {200000, "Sweep Rate ms/div    10   "},
        {2000000, "Sweep Rate ms/div   100   "},
        {500, "Sweep Rate us/div    25   "},
        {20, "Sweep Rate us/div     1   "},
        {1000000000, "Sweep Rate s/div    50   "},
    };
    for (const auto &[ns, text] : rates)
        EXPECT_EQ(SweepRateText(ns), text) << ns;

    // At the probe's tip, as the table's voltages: probe index 1 is x 10, 3 x 100, 5 x 1000.
    struct Case {
        int16_t typeTag;
        uint16_t fullScaleMv;
        int16_t probeIndex;
        const char *text;
    };
    for (const Case c : {Case{1, 30000, 0, " 10"}, Case{1, 150, 0, "0.050"}, Case{2, 30000, 0, "  6"},
                         Case{2, 1500, 0, "0.300"}, Case{1, 30000, 3, "1000"}, Case{1, 150, 1, "0.500"},
                         Case{2, 1500, 1, "  3"}, Case{2, 30000, 5, "6000"}}) {
        hardwareSelection().typeTag = c.typeTag;
        ChannelSettings channel;
        channel.rangeFullScaleMv[0] = c.fullScaleMv;
        channel.probeIndex = c.probeIndex;
        EXPECT_EQ(VoltsPerDivisionText(channel), c.text) << c.fullScaleMv << " x" << channel.ProbeFactor();
    }
    hardwareSelection().Reset();
}

TEST_F(ScopeViewTest, TableLabelsAndStampStandWhereTheyBelong)
{
    // Everything the texts depend on is set before the one OnUpdate below, which redraws the
    // surface with it.
    const int lineH = LineHeight();
    liveMeasurements()[1].rmsVolts = 1.25f;
    std::snprintf(doc->sweepTimeText, sizeof doc->sweepTimeText, "12:34:56");
    std::snprintf(doc->sweepDateText, sizeof doc->sweepDateText, "03/04/93");
    sweepCycle().loggingOn = 1;
    doc->sweepSettings.samplePeriodNs = 1000;
    view->expansion = 10;
    view->OnUpdate(nullptr, HINT_LOCATION);
    struct Cell {
        int x, y;
        std::string text;
        int font;
        unsigned align;
    };
    // Each y is the bottom of a text. The table counts its lines down from the graticule's lower
    // edge at 300, and the labels above count up from its top at 60.
    const Cell cells[] = {
        {60, 300 + lineH, "Chan", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {60, 300 + 11 * lineH, "Freq", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {460, 300 + lineH, "    2", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {460, 300 + 4 * lineH, FormatVolts(1.25f), ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {260, 300 + 3 * lineH, " AC ", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {60, 60 - lineH, "log00000", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {60, 60 - 2 * lineH, "Sweep Rate us/div    50   ", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {310, 60, "12:34:56, 03/04/93", ANSI_FIXED_FONT, TA_CENTER | TA_BOTTOM},
        {60, 58, "  0.000 uSec      ", ANSI_VAR_FONT, TA_LEFT | TA_BOTTOM},
        // The end label follows the expansion: 50 samples of 1 us.
        {560, 58, "       50.000 uSec", ANSI_VAR_FONT, TA_RIGHT | TA_BOTTOM},
        {560 + lineH, 60 + lineH, "X-Cursor 1", ANSI_FIXED_FONT, TA_LEFT | TA_BOTTOM},
        {560 + lineH, 60 + lineH + 3 * (2 * lineH + lineH / 2), "Y-Cursor 2", ANSI_FIXED_FONT,
         TA_LEFT | TA_BOTTOM},
    };
    // Each text is compared only within its own measured box, so neighbouring texts and the
    // graticule do not disturb the result.
    for (const Cell &c : cells) {
        QImage img(1, 1, QImage::Format_RGB32);
        CDC probe(&img);
        probe.SelectStockObject(c.font);
        const CSize ext = probe.GetTextExtent(c.text);
        const QImage expected = TextAlone(c.x, c.y, c.text, c.font, c.align);
        int left = c.x;
        // The whole mask has to be compared, and before TA_RIGHT: TA_CENTER (6) contains the bit
        // of TA_RIGHT (2), so a plain bit test would take centred texts for right-aligned ones.
        if ((c.align & TA_CENTER) == TA_CENTER)
            left -= ext.cx / 2;
        else if (c.align & TA_RIGHT)
            left -= ext.cx;
        const QRect box(left, c.y - ext.cy, ext.cx, ext.cy);
        EXPECT_EQ(view->Surface().copy(box), expected.copy(box)) << c.text;
    }
}

// The table drawn sweep after sweep shows each figure and setting as it is now, whether it
// changed, came back to an earlier value, or stayed.
TEST_F(ScopeViewTest, TableFollowsEveryChangeOfAFigureOrSetting)
{
    const int lineH = LineHeight();
    auto &m = liveMeasurements();
    ChannelSettings &ch1 = doc->channelSettings[0];
    ChannelSettings &ch2 = doc->channelSettings[1];
    struct Step {
        std::string name;
        std::function<void()> change;
        int w, row; // the cell that shows it (w -1: the sweep-rate line)
        std::function<std::string()> text;
    };
    auto volts = [](const float &v) { return [&v] { return FormatVolts(v); }; };
    const std::vector<Step> steps = {
        {"rms", [&] { m[0].rmsVolts = 1.25f; }, 0, 3, volts(m[0].rmsVolts)},
        {"rms changed", [&] { m[0].rmsVolts = 0.5f; }, 0, 3, volts(m[0].rmsVolts)},
        {"rms back", [&] { m[0].rmsVolts = 1.25f; }, 0, 3, volts(m[0].rmsVolts)},
        {"rms stays", [] {}, 0, 3, volts(m[0].rmsVolts)},
        {"peak of the other channel", [&] { m[1].peakVolts = 1.25f; }, 1, 5, volts(m[1].peakVolts)},
        {"minimum below zero", [&] { m[1].minVolts = -0.0f; }, 1, 6, volts(m[1].minVolts)},
        {"minimum zero", [&] { m[1].minVolts = 0.0f; }, 1, 6, volts(m[1].minVolts)},
        {"dc", [&] { m[0].dcVolts = -2e-5f; }, 0, 7, volts(m[0].dcVolts)},
        {"level", [&] { m[0].levelDb = -3.5f; }, 0, 8, [&] { return FormatCString("%7.2f dB  ", double(m[0].levelDb)); }},
        {"period", [&] { m[1].periodSeconds = 0.002f; }, 1, 9, [&] { return FormatTime(m[1].periodSeconds); }},
        {"frequency", [&] { m[1].frequencyHz = 1234.5f; }, 1, 10, [&] { return FormatFrequency(m[1].frequencyHz); }},
        {"probe", [&] { ch1.probeIndex = 3; }, 0, 1, [&] { return VoltsPerDivisionText(ch1); }},
        {"range", [&] { ch1.rangeIndex = 2; }, 0, 1, [&] { return VoltsPerDivisionText(ch1); }},
        {"hardware type", [] { hardwareSelection().typeTag = 2; }, 0, 1, [&] { return VoltsPerDivisionText(ch1); }},
        {"coupling", [&] { ch2.coupling = 1; }, 1, 2, [] { return std::string(" DC "); }},
        {"coupling back", [&] { ch2.coupling = 0; }, 1, 2, [] { return std::string(" AC "); }},
        {"sweep rate", [&] { doc->sweepSettings.samplePeriodNs = 1000; }, -1, 0,
         [&] { return SweepRateText(doc->sweepSettings.samplePeriodNs); }},
        {"sweep rate changed", [&] { doc->sweepSettings.samplePeriodNs = 20000; }, -1, 0,
         [&] { return SweepRateText(doc->sweepSettings.samplePeriodNs); }},
    };
    for (const Step &st : steps) {
        st.change();
        view->OnUpdate(nullptr, HINT_SWEEP_COMPLETE);
        const std::string text = st.text();
        const int x = st.w < 0 ? 60 : 260 + 200 * st.w;
        const int y = st.w < 0 ? 60 - 2 * lineH : 300 + (st.row + 1) * lineH;
        QImage img(1, 1, QImage::Format_RGB32);
        CDC probe(&img);
        probe.SelectStockObject(ANSI_FIXED_FONT);
        const CSize ext = probe.GetTextExtent(text);
        const QRect box(x, y - ext.cy, ext.cx, ext.cy);
        EXPECT_EQ(view->Surface().copy(box), TextAlone(x, y, text).copy(box)) << st.name << ": " << text;
    }
}

TEST_F(ScopeViewTest, AChannelSwitchedOffShowsNoFiguresInTableOrCopyText)
{
    const int lineH = LineHeight();
    for (int w = 0; w < 2; ++w)
        liveMeasurements()[static_cast<size_t>(w)].rmsVolts = 1226.0f;
    for (int i = 0; i < 500; ++i)
        doc->sampleBuffers[0][static_cast<size_t>(i)] = doc->sampleBuffers[1][static_cast<size_t>(i)] = 64;
    // The table drawn with both channels on, then channel 2 switched off: its figures go.
    view->OnUpdate(nullptr, HINT_SWEEP_COMPLETE);
    ASSERT_GT(Count(kBlack, 460, 640, 300 + 3 * lineH, 300 + 11 * lineH), 0);
    doc->channelSettings[1].channelMode = 0;
    view->OnUpdate(nullptr, HINT_SWEEP_COMPLETE);
    EXPECT_GT(Count(kBlack, 260, 440, 300 + 3 * lineH, 300 + 11 * lineH), 0) << "channel 1 keeps its figures";
    EXPECT_EQ(Count(kBlack, 460, 640, 300 + 3 * lineH + 1, 300 + 11 * lineH), 0) << "no figure of channel 2";
    // Row r of channel 2's column: its number and "OFF" where the coupling stood.
    auto row = [&](int r) { return QRect(460, 300 + r * lineH - (lineH - 2), 180, lineH - 2); };
    EXPECT_EQ(view->Surface().copy(row(1)), TextAlone(460, 300 + lineH, "    2").copy(row(1)));
    EXPECT_EQ(view->Surface().copy(row(3)), TextAlone(460, 300 + 3 * lineH, " OFF").copy(row(3)));

    // Copy Text keeps three columns; the channel that is off has an empty field.
    ASSERT_TRUE(view->OnCmdMsg(ID_EDIT_COPY_TEXT, nullptr));
    const std::vector<std::string> lines = Lines(GetClipboardText());
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines[0], "  0.000000,  15.000001,           ");
}

TEST_F(ScopeViewTest, EachDocumentsLogLineShowsItsOwnName)
{
    // Logging runs on the live document; a document read from a file shows its own file.
    const int lineH = LineHeight();
    logFileState().logBaseName = "cl00053";
    sweepCycle().loggingOn = 1;
    const QRect line(60, 60 - lineH - (lineH - 2), 500, lineH - 2);
    auto shows = [&](const std::string &text) {
        view->OnUpdate(nullptr, HINT_SWEEP_COMPLETE);
        return view->Surface().copy(line) == TextAlone(60, 60 - lineH, text).copy(line);
    };
    EXPECT_TRUE(shows("cl00053"));
    doc->isLive = 0;
    documentState().liveDocument = nullptr;
    doc->SetPathName("/data/run7/tone0001.000");
    EXPECT_TRUE(shows("/data/run7/tone0001.000"));
    sweepCycle().loggingOn = 0;
    EXPECT_TRUE(shows("/data/run7/tone0001.000"));
}

TEST_F(ScopeViewTest, ALongLogFileNameShowsWholeInAWiderScrollArea)
{
    // A log series in a deep folder: the log line above the graticule is its whole path.
    const std::string name = "/home/user/measurements/" + std::string(80, 'd') + "/run-2026-12-24/log00000";
    logFileState().logBaseName = name;
    sweepCycle().loggingOn = 1;
    Deliver(500, [](int, int i) { return static_cast<int16_t>(i % 50); }, HINT_SWEEP_COMPLETE);
    QCoreApplication::processEvents();
    view->UpdateWindow();

    QImage img(1, 1, QImage::Format_RGB32);
    CDC probe(&img);
    probe.SelectStockObject(ANSI_FIXED_FONT);
    const CSize ext = probe.GetTextExtent(name);
    // Guards the test itself: a name that ended within the usual 700 units would pass without any
    // widening.
    ASSERT_GT(60 + ext.cx, 700);
    EXPECT_GE(view->GetTotalSize().cx, 60 + ext.cx);
    EXPECT_EQ(view->GetTotalSize().cy, 500);
    ASSERT_GE(view->Surface().width(), 60 + ext.cx);
    // Drawn on an image of the surface's own size, because the 700 units of TextAlone would cut
    // the path off.
    QImage alone(view->Surface().size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        CDC dc(&alone);
        dc.SelectStockObject(ANSI_FIXED_FONT);
        dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc.TextOut(60, 60 - LineHeight(), name);
    }
    const QRect box(60, 60 - LineHeight() - ext.cy, ext.cx, ext.cy);
    EXPECT_EQ(view->Surface().copy(box), alone.copy(box));
    // The rest of the picture keeps its place.
    EXPECT_EQ(Pixel(60, 200), kBlack);
    EXPECT_EQ(Pixel(560, 200), kBlack);
}

TEST_F(ScopeViewTest, CopyTextPutsTheWholeSweepOnTheClipboard)
{
    doc->sweepSettings.samplePeriodNs = 2000000;
    doc->sweepSettings.delaySeconds = 0.25f;
    ASSERT_EQ(doc->channelSettings[0].calGain, 0.0f);
    for (int i = 0; i < 500; ++i) {
        // On a 30 V range 256 codes span 60 V, so 64 codes are 15 V. The probe factor applies
        // after the offset: (-15 + 5000) x 1000 = 4985000 on channel 2.
        doc->sampleBuffers[0][static_cast<size_t>(i)] = 64;
        doc->sampleBuffers[1][static_cast<size_t>(i)] = -64;
    }
    doc->sampleBuffers[1][499] = 127;
    // Volts of 1000 and more on channel 2's last sample: a line wider than the first.
    doc->channelSettings[1].offsetVolts = 5000.0f;
    doc->channelSettings[1].probeIndex = 5; // x 1000
    ASSERT_TRUE(view->OnCmdMsg(ID_EDIT_COPY_TEXT, nullptr));
    const std::string text = GetClipboardText();
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines[0], "  0.250000,  15.000001, 4985000.000000");
    EXPECT_EQ(lines[1].substr(0, 10), "  0.252000");
    // The time is 0.25 + 499 x 0.002 s. Code 127 is 29.765625 V, giving 5029765.625 with offset
    // and probe; floats of that size are 0.5 apart, hence the .5 at the end.
    EXPECT_EQ(lines[499], "  1.248000,  15.000001, 5029765.500000");
    // The lines and their two-byte ends must account for the entire text, so nothing may trail the
    // last line.
    EXPECT_EQ(text.size(), [&] {
        size_t n = 0;
        for (const auto &l : lines)
            n += l.size() + 2;
        return n;
    }());
    // The copy replaces a gain of 0, asserted above for channel 1, with 1; a gain left at 0 would
    // not scale the codes to volts.
    EXPECT_EQ(doc->channelSettings[0].calGain, 1.0f);
    EXPECT_EQ(doc->channelSettings[1].calGain, 1.0f);
}

TEST_F(ScopeViewTest, PrintingCentresTheScaledPictureAndReleasesTheHold)
{
    sweepCycle().holdMask = HOLD_WAITING;
    QImage page(850, 1100, QImage::Format_RGB32); // letter paper at 100 dpi
    // 3937 dots per metre is 100 dpi, so one unit of 0.01 inch falls on one pixel and the expected
    // positions are whole numbers.
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    view->PrintOnDevice(page);
    if (const QString dir = qEnvironmentVariable("TRAXIS_SNAPSHOT_DIR"); !dir.isEmpty())
        page.save(dir + "/printed-page.png");
    EXPECT_EQ(sweepCycle().holdMask, 0);
    // 0.01 inch per unit, the 600 x 900 area centred: the graticule from (185, 160) to (685, 400).
    auto px = [&](int x, int y) { return page.pixel(x, y) | 0xff000000u; };
    // The margins are (850 - 600) / 2 = 125 and (1100 - 900) / 2 = 100. The view's graticule
    // corner at (60, 60) lands on (185, 160), and its 500 x 240 size puts the far corner at (685,
    // 400).
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{185, 250}, {435, 160}, {685, 250}, {435, 400}})
        EXPECT_EQ(px(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(px(184, 250), kWhite);
    EXPECT_EQ(px(686, 250), kWhite);

    QTemporaryDir dir;
    const QString path = dir.filePath("scope.pdf");
    // Unlike PrintOnDevice above, which ends with no hold at all, PrintToPdf has to leave the hold
    // mask as it was before the call.
    sweepCycle().holdMask = HOLD_TIMED;
    ASSERT_TRUE(view->PrintToPdf(path));
    EXPECT_EQ(sweepCycle().holdMask, HOLD_TIMED);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 1000);
}

namespace {

// A sweep measured and both cursor pairs set, so every readout and cursor text shows.
class PrintedTextsTest : public ScopeViewTest {
protected:
    void SetUp() override
    {
        ScopeViewTest::SetUp();
        StartSweep();
        Deliver(500, [](int ch, int i) { return static_cast<int16_t>((ch ? 40 : 60) * ((i / 25) % 2 ? 1 : -1)); },
                HINT_SWEEP_COMPLETE);
        view->OnLButtonDown(CPoint{335, 130});
        view->OnRButtonDown(CPoint{225, 170});
    }
};

} // namespace

TEST_F(PrintedTextsTest, StayOnThePageAndNoneCoversAnother)
{
    TextBoxPage page(QSize(850, 1100), 100); // letter paper at 100 dpi
    view->PrintOnDevice(page);
    ExpectTextsOnThePageAndUncovered(page);
}

// A page less than 9 inches high (A4 landscape, A5 landscape) gets the whole picture shrunk
// to fit, texts and all, in its proportions; a portrait letter page keeps the 6 x 9 inch area
// centred at full size, as always.
TEST_F(PrintedTextsTest, ShrinkToFitAPageTooSmallForThem)
{
    auto find = [](const TextBoxPage &page, const char *start) {
        for (const TextBoxPage::Box &b : page.boxes)
            if (b.text.startsWith(QLatin1String(start)))
                return b.Ink();
        ADD_FAILURE() << "no text \"" << start << '"';
        return QRectF();
    };
    // Across from the first table column to the cursor labels, and down from the sweep rate to
    // the last table row.
    auto spans = [&](const TextBoxPage &page) {
        const QRectF sweep = find(page, "Sweep Rate"), chan = find(page, "Chan"), freq = find(page, "Freq"),
                     label = find(page, "X-Cursor 1");
        return QSizeF(label.right() - chan.left(), freq.bottom() - sweep.top());
    };

    constexpr int dpi = 300;
    TextBoxPage portrait(QSize(850 * dpi / 100, 1100 * dpi / 100), dpi);
    view->PrintOnDevice(portrait);
    ExpectTextsOnThePageAndUncovered(portrait);
    // At full size: a logical unit is three dots, the area's corner 1.25 x 1 inch in.
    const QRectF chan = find(portrait, "Chan"), sweep = find(portrait, "Sweep Rate");
    EXPECT_DOUBLE_EQ(chan.left(), (125 + kGraticule.left) * 3);
    EXPECT_DOUBLE_EQ(sweep.left(), chan.left());
    const double lineH = chan.bottom() - (100 + kGraticule.bottom) * 3.0; // 3 tmHeight + 2 units
    EXPECT_NEAR(sweep.bottom(), (100 + kGraticule.top) * 3.0 - 2 * lineH, 0.5);
    const QSizeF full = spans(portrait);

    for (const QSize inches100 : {QSize(1169, 827), QSize(827, 583)}) {
        SCOPED_TRACE(inches100.height());
        TextBoxPage page(inches100 * dpi / 100, dpi);
        view->PrintOnDevice(page);
        ExpectTextsOnThePageAndUncovered(page);
        const QSizeF shrunk = spans(page);
        const double fx = shrunk.width() / full.width(), fy = shrunk.height() / full.height();
        EXPECT_LT(fy, 0.95);
        // Fonts come in whole pixel sizes: texts scale a little apart from the rest.
        EXPECT_NEAR(fx, fy, 0.03);
        // Nearly the page's height: shrunk no more than it must be.
        EXPECT_GT(shrunk.height(), page.height() * 0.8);
        EXPECT_NEAR(find(page, "Chan").height() / chan.height(), fy, 0.1);
    }
}

TEST_F(ScopeViewTest, ClosingThePrintDialogsReleasesTheHold)
{
    for (const int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW}) {
        sweepCycle().holdMask = 0;
        uint16_t heldWhileOpen = 0;
        // The timer has to be set before the command, since OnCmdMsg does not return while the
        // modal dialog is open. It fires inside the dialog's own event loop, where the hold can be
        // read and the dialog closed.
        QTimer::singleShot(0, [&] {
            heldWhileOpen = sweepCycle().holdMask;
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close(); // cancels
        });
        ASSERT_TRUE(view->OnCmdMsg(id, nullptr));
        EXPECT_EQ(heldWhileOpen, HOLD_PRINTING) << id;
        EXPECT_EQ(sweepCycle().holdMask, 0) << id;
    }
}
