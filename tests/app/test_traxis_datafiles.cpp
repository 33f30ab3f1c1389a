// SPDX-License-Identifier: GPL-3.0-or-later
// Data files in the running program: a recording longer than a sweep opens through Log View as
// consecutive sweeps that Page Up / Page Down and the location buttons step through, and File >
// Export Data writes the active window's sweeps or spectrum bins.
#include "app_fixture.h"

#include <QFile>

#include <cmath>
#include <fstream>

#include "files/bytesource.h"
#include "files/datafiles.h"
#include "platform/mdichild.h"
#include "resources/dlg_bars.h"
#include "scope/traxivw.h"
#include "spectrum/wspecvw.h"

namespace {

// Opens a generated two-channel recording in the running program and checks how it is stepped
// through and exported. OpenLong writes a CSV and opens it by the Log View command, which splits
// it into three sweeps held by one document. The tests then move between sweeps with commands and
// bar buttons, or export and read the files back. Known sine waves make the measured values
// predictable, and counting pixels of a trace colour shows that something was really drawn.
class DataFilesAppTest : public AppTest {
protected:
    // Opens a CSV of 70000 samples (sweeps of 32766, 32766 and 4468) of two channels through
    // Log View: a 1 kHz sine of 2 V amplitude and a 250 Hz one of 0.2 V, at 100 kHz.
    CTraxisDoc *OpenLong()
    {
        const QString path = FilePath(QStringLiteral("long.csv"));
        {
            // The inner block closes the stream, so the whole file is on disk before the program
            // opens it.
            std::ofstream csv(path.toStdString());
            csv << "time_s,ch1_V,ch2_V\n";
            // Each step is 10 µs, so a period of the 1 kHz sine takes 100 samples and one of the
            // 250 Hz sine 400.
            for (int i = 0; i < 70000; ++i)
                csv << i * 1e-5 << ',' << 2.0 * std::sin(2 * M_PI * 1000 * i * 1e-5) << ','
                    << 0.2 * std::sin(2 * M_PI * 250 * i * 1e-5) << '\n';
        }
        promptAnswer = path;
        EXPECT_TRUE(frame->RunCommand(ID_LOG_VIEW));
        // Lets the new window handle its pending events, painting included, before a test looks at
        // it.
        QCoreApplication::processEvents();
        auto *doc = static_cast<CTraxisDoc *>(docManager().Documents().back().get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(doc->recording);
        return doc;
    }
    CView *ActiveView() const
    {
        CMDIChildWnd *active = frame->MDIGetActive();
        return active ? active->GetActiveView() : nullptr;
    }
    static int Pixels(const CView &view, QRgb colour)
    {
        int n = 0;
        const QImage &s = view.Surface();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                n += (s.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
        return n;
    }
    static bool Read(const QString &path, Recording &rec)
    {
        DataFormat format;
        std::string error;
        std::vector<std::string> notes;
        FileSource source(path.toStdString());
        // The format is found from the file name first; && stops at the first failure, so nothing
        // is read from a source that did not open.
        return DataFormatOf(path.toStdString(), format) && source.Open(error) &&
               ReadRecording(source, format, rec, notes, error);
    }
};

TEST_F(DataFilesAppTest, ALongRecordingIsSteppedWithThePageKeysAndTheLocationButtons)
{
    CTraxisDoc *doc = OpenLong();
    ASSERT_EQ(boxes->records.size(), 1u);
    // 70000 = 32766 + 32766 + 4468, hence three sweeps. The notice is the one box expected from
    // opening.
    EXPECT_TRUE(boxes->records[0].text.contains(QStringLiteral("shown as 3 sweeps of up to 32766")));
    auto *view = dynamic_cast<CTraxisView *>(ActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(Pixels(*view, qRgb(0, 0, 255)), 200) << "channel 1's trace";
    EXPECT_GT(Pixels(*view, qRgb(255, 0, 0)), 200) << "channel 2's trace";

    ASSERT_TRUE(frame->RunCommand(ID_NEXT_SWEEP));
    EXPECT_EQ(doc->recordedSweep, 1);
    // Sweep 1 starts 32766 samples into the recording: 32766 * 10 µs = 0.32766 s.
    EXPECT_FLOAT_EQ(doc->sweepSettings.delaySeconds, 0.32766f);
    ASSERT_TRUE(frame->RunCommand(ID_NEXT_SWEEP));
    EXPECT_EQ(doc->recordedSweep, 2);
    // The last sweep holds the remaining 4468 samples, so its length differs from the others.
    EXPECT_EQ(doc->sweepSettings.sweepLength, 70000 - 2 * 32766);
    frame->RunCommand(ID_NEXT_SWEEP); // there is no fourth
    EXPECT_EQ(doc->recordedSweep, 2);

    // Back from the start of sweep 2 with the location button: the end of sweep 1.
    Click(frame->SweepBar(), IDC_LOC_LEFT);
    EXPECT_EQ(doc->recordedSweep, 1);
    // Integer division gives 655, and 655 - 10 = 645, the location that shows the end of the
    // sweep. Going right from there leads to location 0 of sweep 2.
    EXPECT_EQ(doc->sweepSettings.displayLoc, 32766 / 50 - 10);
    Click(frame->SweepBar(), IDC_LOC_RIGHT);
    EXPECT_EQ(doc->recordedSweep, 2);
    EXPECT_EQ(doc->sweepSettings.displayLoc, 0);
    ASSERT_TRUE(frame->RunCommand(ID_PREVIOUS_SWEEP));
    EXPECT_EQ(doc->recordedSweep, 1);
    // The repaint after the step must run before the pixels are counted.
    QCoreApplication::processEvents();
    EXPECT_GT(Pixels(*view, qRgb(0, 0, 255)), 200) << "the new sweep's trace";
    EXPECT_NEAR(doc->measurements[0].frequencyHz, 1000.0, 1.0);
    // The RMS value of a sine is its amplitude over the square root of 2, here about 0.141 V.
    EXPECT_NEAR(doc->measurements[1].rmsVolts, 0.2 / std::sqrt(2.0), 0.003);
}

TEST_F(DataFilesAppTest, ExportDataWritesEverySweepOfTheActiveScopeWindow)
{
    CTraxisDoc *doc = OpenLong();
    promptAnswer = FilePath(QStringLiteral("out.wav"));
    ASSERT_TRUE(frame->RunCommand(ID_FILE_EXPORT_DATA));
    ASSERT_FALSE(prompts.empty());
    EXPECT_TRUE(prompts.back().saveMode);
    for (int k = 0; k < 3; ++k) {
        Recording rec;
        // The number is padded to five digits and put before the suffix: out.wav gives
        // out00000.wav, out00001.wav and out00002.wav.
        ASSERT_TRUE(Read(FilePath(QStringLiteral("out%1.wav").arg(k, 5, 10, QLatin1Char('0'))), rec)) << k;
        ASSERT_EQ(rec.channels, 2);
        // The first sample of file k must be sample k * 32766 of the recording: 0, 32766 and
        // 65532. This catches files that repeat a sweep or start one sample off, and the
        // comparison is exact.
        EXPECT_EQ(rec.volts[1].front(), doc->recording->volts[1][static_cast<size_t>(k) * 32766]);
    }
    // A name whose extension names no format: a message, and nothing written.
    const size_t before = boxes->records.size();
    promptAnswer = FilePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(frame->RunCommand(ID_FILE_EXPORT_DATA));
    ASSERT_EQ(boxes->records.size(), before + 1);
    EXPECT_TRUE(boxes->records.back().text.contains(QStringLiteral("known: .csv, .npy, .sr, .wav")));
    EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("out00000.txt"))));
}

TEST_F(DataFilesAppTest, ExportDataOfASpectrumWindowWritesTheLevelsItShows)
{
    OpenLong();
    ASSERT_TRUE(frame->RunCommand(ID_SPECTRUM_DISPLAY));
    QCoreApplication::processEvents();
    auto *spectrum = dynamic_cast<CWspecView *>(ActiveView());
    ASSERT_NE(spectrum, nullptr);
    // The spectrum has to be computed before the export, since the levels shown are what gets
    // written.
    ASSERT_TRUE(spectrum->HoldsItsSpectrum());
    promptAnswer = FilePath(QStringLiteral("bins.csv"));
    ASSERT_TRUE(frame->RunCommand(ID_FILE_EXPORT_DATA));
    EXPECT_EQ(prompts.back().filters.size(), 2) << "CSV and NumPy only";
    QFile file(FilePath(QStringLiteral("bins00000.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One heading line and one line for each bin shown.
    ASSERT_EQ(lines.size(), 1 + spectrum->binsShown);
    EXPECT_EQ(lines[0], QStringLiteral("frequency_Hz,ch1_dBm,ch2_dBm"));
    // Bin k lies at k * step, so the first is at 0 Hz and the last one step below the Nyquist
    // frequency.
    const double step = static_cast<double>(spectrum->nyquistFrequency) / spectrum->binsShown;
    for (int k : {0, 1, 7, spectrum->binsShown - 1}) {
        const QStringList fields = lines[1 + k].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3);
        EXPECT_DOUBLE_EQ(fields[0].toDouble(), k * step) << k;
        // Compared without a tolerance: the text must carry enough digits to give back the same
        // float.
        EXPECT_EQ(fields[1].toFloat(), spectrum->displayValues[static_cast<size_t>(k)]) << k;
    }
}

} // namespace
