// SPDX-License-Identifier: GPL-3.0-or-later
// Data files exchanged with readers and writers nobody here wrote: numpy, scipy and pandas,
// sox and soxi, sigrok-cli. Our exports read back there with the same values, and their
// files open here with the right rate, values and measurements. A test whose tool is missing
// skips.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/bytesource.h"
#include "files/datafiles.h"
#include "files/recorded.h"
#include "files_fixture.h"

using ::testing::HasSubstr;

namespace {

// Runs a shell command; its exit status and standard output.
int Shell(const std::string &command, std::string *out = nullptr)
{
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        text.append(block, got);
    const int status = ::pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Have(const std::string &tool)
{
    return Shell("command -v " + tool + " >/dev/null 2>&1") == 0;
}

const std::string kPython = TRAXIS_DATA_PYTHON;

bool HavePython()
{
    return !kPython.empty() && Shell(kPython + " -c 'import numpy, scipy.io.wavfile, pandas' 2>/dev/null") == 0;
}

// The little-endian float32 values a python snippet writes to its standard output.
std::vector<float> Floats(const std::string &bytes)
{
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

class DataToolsTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        logFileReader() = OpenRecordedFile;
        for (int i = 0; i < kRows; ++i) {
            ch1.push_back(static_cast<float>(2.5 * std::sin(2 * M_PI * i / 40.0)));
            ch2.push_back(static_cast<float>(i % 7) * 0.1f - 0.3f);
        }
        table.first = 0.0;
        table.step = 1e-6;
        table.names = {"ch1_V", "ch2_V"};
        table.channels = {"CH1", "CH2"};
        table.columns = {ch1.data(), ch2.data()};
        table.rows = kRows;
    }
    void TearDown() override
    {
        logFileReader() = nullptr;
        FilesTest::TearDown();
    }
    std::string Export(const char *name, DataFormat format)
    {
        std::string error;
        EXPECT_TRUE(WriteDataFile(Path(name), format, table, error)) << error;
        return Path(name);
    }
    // Opens `path` as File Open does.
    void Open(const std::string &path, CTraxisDoc &doc)
    {
        std::string error;
        ASSERT_TRUE(doc.OnOpenDocument(path, error)) << error;
    }
    std::string Python(const std::string &script)
    {
        std::string out;
        EXPECT_EQ(Shell(kPython + " -W ignore -c '" + script + "'", &out), 0) << script;
        return out;
    }

    static constexpr int kRows = 2000;
    std::vector<float> ch1, ch2;
    DataTable table;
};

TEST_F(DataToolsTest, ExportsReadBackInNumpyScipyAndPandasWithTheSameValues)
{
    if (!HavePython())
        GTEST_SKIP() << "no python3 with numpy, scipy and pandas";
    const std::string csv = Export("x.csv", DataFormat::Csv);
    const std::string npy = Export("x.npy", DataFormat::Npy);
    const std::string wav = Export("x.wav", DataFormat::Wav);
    const std::string out = "import sys, numpy\nw = sys.stdout.buffer.write\n";
    // pandas: the header names the columns; the values are the float32 ones.
    std::string got = Python(out + "import pandas\nd = pandas.read_csv(\"" + csv +
                             "\")\nassert list(d.columns) == [\"time_s\", \"ch1_V\", \"ch2_V\"]\n"
                             "assert abs(d.time_s[1999] - 1999e-6) < 1e-15\n"
                             "w(d[[\"ch1_V\", \"ch2_V\"]].to_numpy(\"<f4\").T.tobytes())");
    std::vector<float> both = ch1;
    both.insert(both.end(), ch2.begin(), ch2.end());
    EXPECT_EQ(Floats(got), both) << "pandas";
    got = Python(out + "a = numpy.load(\"" + npy + "\")\nassert a.dtype == numpy.float64 and a.shape == (2000, 3)\n"
                       "assert a[1999, 0] == 1999 * 1e-6\nw(a[:, 1:].astype(\"<f4\").T.tobytes())");
    EXPECT_EQ(Floats(got), both) << "numpy.load";
    got = Python(out + "import scipy.io.wavfile\nr, a = scipy.io.wavfile.read(\"" + wav +
                 "\")\nassert r == 1000000 and a.dtype == numpy.float32 and a.shape == (2000, 2)\n"
                 "w(a.T.astype(\"<f4\").tobytes())");
    EXPECT_EQ(Floats(got), both) << "scipy.io.wavfile.read";
}

TEST_F(DataToolsTest, SoxReadsTheWavAsFloatWithTheRateAndChannels)
{
    if (!Have("sox") || !Have("soxi"))
        GTEST_SKIP() << "no sox";
    const std::string wav = Export("x.wav", DataFormat::Wav);
    std::string out;
    // sox warns that the float format chunk has no extension field, which WAV does not need.
    ASSERT_EQ(Shell("soxi -r '" + wav + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(std::stod(out), 1e6);
    ASSERT_EQ(Shell("soxi -c '" + wav + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(out, "2\n");
    ASSERT_EQ(Shell("soxi -s '" + wav + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(out, "2000\n");
    ASSERT_EQ(Shell("soxi -e '" + wav + "' 2>/dev/null", &out), 0);
    EXPECT_EQ(out, "Floating Point PCM\n");
    // sox carries samples as 32-bit integers of a full scale of 1: the values below it come
    // out to within its step (ours of 2.5 V are beyond it).
    ASSERT_EQ(Shell("sox -D '" + wav + "' -t f32 - remix 2 2>/dev/null", &out), 0);
    const std::vector<float> got = Floats(out);
    ASSERT_EQ(got.size(), ch2.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], ch2[i], 1e-7) << i;
}

TEST_F(DataToolsTest, SigrokToolsOpenTheSessionAsTheirOwn)
{
    if (!Have("sigrok-cli"))
        GTEST_SKIP() << "no sigrok-cli";
    const std::string sr = Export("x.sr", DataFormat::Sr);
    std::string out;
    ASSERT_EQ(Shell("sigrok-cli --show -i '" + sr + "' 2>&1", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Samplerate: 1000000\n"));
    EXPECT_THAT(out, HasSubstr("- CH1: analog\n- CH2: analog\n"));
    EXPECT_THAT(out, HasSubstr("Analog sample count: 2000\n"));
    // Its values, through a session it writes itself.
    const std::string again = Path("again.sr");
    ASSERT_EQ(Shell("sigrok-cli -i '" + sr + "' -o '" + again + "' 2>&1", &out), 0) << out;
    CTraxisDoc doc;
    Open(again, doc);
    ASSERT_TRUE(doc.recording);
    EXPECT_EQ(doc.recording->volts[0], ch1);
    EXPECT_EQ(doc.recording->volts[1], ch2);
    EXPECT_EQ(doc.recording->names[1], "CH2");
    EXPECT_EQ(doc.sweepSettings.samplePeriodNs, 1000);
}

TEST_F(DataToolsTest, SoxTonesOpenWithTheirRateFrequencyAndRms)
{
    if (!Have("sox"))
        GTEST_SKIP() << "no sox";
    for (const char *bits : {"16", "24"}) {
        SCOPED_TRACE(bits);
        const std::string wav = Path(std::string("tone") + bits + ".wav");
        // 0.2 s of a 1 kHz sine at half of full scale, 48 kHz, mono.
        ASSERT_EQ(Shell(std::string("sox -n -r 48000 -b ") + bits + " '" + wav + "' synth 0.2 sine 1000 vol 0.5"), 0);
        CTraxisDoc doc;
        Open(wav, doc);
        EXPECT_EQ(doc.sweepSettings.samplePeriodNs, 20833); // 1 / 48 kHz
        EXPECT_EQ(doc.sweepSettings.sweepLength, 9600);
        EXPECT_EQ(doc.channelSettings[1].channelMode, 0);
        EXPECT_NEAR(doc.recording->samplePeriodSeconds, 1.0 / 48000, 1e-15);
        EXPECT_NEAR(doc.measurements[0].frequencyHz, 1000.0, 2.0);
        EXPECT_NEAR(doc.measurements[0].rmsVolts, 0.5 / std::sqrt(2.0), 0.004);
        EXPECT_NEAR(doc.recording->volts[0][12], 0.5 * std::sin(2 * M_PI * 12 / 48.0), 1e-4);
    }
}

TEST_F(DataToolsTest, TheSigrokDemoSessionOpensWithItsFirstTwoAnalogChannels)
{
    if (!Have("sigrok-cli"))
        GTEST_SKIP() << "no sigrok-cli";
    const std::string sr = Path("demo.sr");
    std::string out;
    ASSERT_EQ(Shell("sigrok-cli -d demo --samples 4000 -o '" + sr + "' 2>&1", &out), 0) << out;
    CTraxisDoc doc;
    Open(sr, doc);
    EXPECT_THAT(recordingNotes(), testing::ElementsAre(HasSubstr("analog channels; the first two are shown")));
    EXPECT_EQ(doc.recording->names[0], "A0");
    EXPECT_EQ(doc.recording->names[1], "A1");
    EXPECT_EQ(doc.sweepSettings.samplePeriodNs, 5000); // 200 kHz
    EXPECT_EQ(doc.channelSettings[0].FullScaleMv(), 15000); // the smallest range holding 10 V
    const MeasurementRecord &square = doc.measurements[0], &sine = doc.measurements[1];
    EXPECT_NEAR(square.frequencyHz, 20000.0, 20.0); // a tenth of the rate
    EXPECT_NEAR(square.peakToPeakVolts, 20.0, 0.3);
    EXPECT_NEAR(sine.frequencyHz, 10000.0, 10.0); // a twentieth
    EXPECT_NEAR(sine.rmsVolts, 10.0 / std::sqrt(2.0), 0.1);
}

TEST_F(DataToolsTest, ScipyAndNumpyFilesOpenWithTheirValues)
{
    if (!HavePython())
        GTEST_SKIP() << "no python3 with numpy, scipy and pandas";
    const std::string f32 = Path("f32.wav"), i16 = Path("i16.wav"), npy = Path("n.npy");
    Python("import numpy, scipy.io.wavfile\nt = numpy.arange(1000)\n"
           "s = numpy.stack([numpy.sin(t / 10.0) * 3, numpy.cos(t / 10.0)], axis=1)\n"
           "scipy.io.wavfile.write(\"" + f32 + "\", 8000, s.astype(numpy.float32))\n"
           "scipy.io.wavfile.write(\"" + i16 + "\", 8000, (s[:, 1] * 16384).astype(numpy.int16))\n"
           "numpy.save(\"" + npy + "\", numpy.asfortranarray(numpy.column_stack([t * 1e-3 + 2, s]).astype(\">f4\")))");
    CTraxisDoc a, b, c;
    Open(f32, a);
    EXPECT_EQ(a.sweepSettings.samplePeriodNs, 125000);
    EXPECT_EQ(a.recording->volts[0][5], static_cast<float>(std::sin(0.5) * 3)); // volts as they are
    Open(i16, b);
    EXPECT_EQ(b.recording->channels, 1);
    // Integer samples are fractions of a 1 V full scale.
    EXPECT_FLOAT_EQ(b.recording->volts[0][0], 16384.0f / 32768.0f);
    Open(npy, c);
    EXPECT_EQ(c.sweepSettings.samplePeriodNs, 1000000);
    EXPECT_FLOAT_EQ(c.sweepSettings.delaySeconds, 2.0f);
    EXPECT_EQ(c.recording->volts[1][7], static_cast<float>(std::cos(0.7)));
}

} // namespace
