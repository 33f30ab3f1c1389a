// SPDX-License-Identifier: GPL-3.0-or-later
// Data files: each format's bytes, round trips through our own reader, recorded documents
// split into sweeps, exports of a document, and the files every reader must refuse.
#include <gmock/gmock.h>

#include <zip.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "files/bytesource.h"
#include "files/datafiles.h"
#include "files/recorded.h"
#include "files_fixture.h"
#include "tests/support/locale_guard.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A sweep with values that need all nine digits of a float32, and some that need few.
struct Sweep {
    // The table's columns point into these vectors: a copied Sweep would still point into the
    // original's, and the table is usable only while its Sweep lives.
    std::vector<float> ch1, ch2;
    DataTable table;
    explicit Sweep(size_t n, double first = -0.001, double step = 2.5e-7)
    {
        for (size_t i = 0; i < n; ++i) {
            ch1.push_back(static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * 3.3));
            // Every third value is 0.1, which no float32 holds exactly; the others are tiny
            // negative numbers that text writes with an exponent.
            ch2.push_back(i % 3 == 0 ? 0.1f : -1.0e-7f * static_cast<float>(i));
        }
        table.first = first;
        table.step = step;
        table.names = {"ch1_V", "ch2_V"};
        table.channels = {"CH1", "CH2"};
        // The pointers are taken after the loop, because push_back may move the vectors' storage
        // while they grow.
        table.columns = {ch1.data(), ch2.data()};
        table.rows = n;
    }
};

// Reads a file's bytes straight from memory. The name stands in for a path and appears at the head
// of errors and notes.
bool ReadBytes(std::string_view bytes, DataFormat format, Recording &rec, std::vector<std::string> &notes,
               std::string &error, const std::string &name = "in.dat")
{
    const MemorySource source(bytes, name);
    return ReadRecording(source, format, rec, notes, error);
}

// Chooses the format by the extension, so a test that exports and reads back also covers that
// choice. With an unknown extension rec stays untouched.
bool ReadFile(const std::string &path, Recording &rec, std::vector<std::string> &notes, std::string &error)
{
    DataFormat format;
    if (!DataFormatOf(path, format)) {
        error = "unknown extension";
        return false;
    }
    FileSource source(path);
    return source.Open(error) && ReadRecording(source, format, rec, notes, error);
}

class DataFileTest : public FilesTest {
protected:
    LocaleGuard locale; // a test that writes under the comma locale leaves it as it was
    void SetUp() override
    {
        FilesTest::SetUp();
        // The hook is shared by the whole process; TearDown clears it so that later tests do not
        // inherit this reader.
        logFileReader() = OpenRecordedFile; // as start-up installs it
    }
    void TearDown() override
    {
        logFileReader() = nullptr;
        FilesTest::TearDown();
    }
};

TEST_F(DataFileTest, CsvHasAHeaderLfLinesAndTheShortestDigitsThatReadBackAsTheSameFloat)
{
    ::setenv("LOCPATH", TRAXIS_COMMA_LOCPATH, 1);
    // The locale directory has to be in the environment before this call looks the locale up.
    // Under a decimal comma, printf-style output would turn 0.1 into 0,1 and split one CSV field
    // into two.
    ASSERT_NE(std::setlocale(LC_ALL, TRAXIS_COMMA_LOCALE), nullptr);
    // A fraction that needs rounding, a whole number that needs no decimals, and the smallest
    // normal float32, for which eight digits are enough to read back the same value.
    float ch1[] = {0.1f, -2.0f, 1.17549435e-38f};
    DataTable t;
    t.first = 0.5;
    t.step = 0.25;
    t.names = {"ch1_V"};
    t.columns = {ch1};
    t.rows = 3;
    const std::string text = FormatCsv(t);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "time_s,ch1_V\n0.5,0.1\n0.75,-2\n1,1.1754944e-38\n");
}

TEST_F(DataFileTest, EveryFormatReadsBackTheSameFloat32Values)
{
    const Sweep s(5000);
    const struct {
        const char *name;
        DataFormat format;
        bool exactPeriod; // the sigrok session holds only a whole rate
    } formats[] = {{"x.csv", DataFormat::Csv, true},
                   {"x.npy", DataFormat::Npy, true},
                   {"x.wav", DataFormat::Wav, true},
                   {"x.sr", DataFormat::Sr, false}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.name);
        std::string error;
        ASSERT_TRUE(WriteDataFile(Path(f.name), f.format, s.table, error)) << error;
        Recording rec;
        std::vector<std::string> notes;
        ASSERT_TRUE(ReadFile(Path(f.name), rec, notes, error)) << error;
        EXPECT_TRUE(notes.empty());
        ASSERT_EQ(rec.channels, 2);
        // Exact equality on purpose: a text format that drops a digit, or a binary one that
        // rescales the samples, fails here.
        EXPECT_EQ(rec.volts[0], s.ch1);
        EXPECT_EQ(rec.volts[1], s.ch2);
        // The period 2.5e-7 s is 4 MHz, a whole rate, so the session must give back the very same
        // double; the other formats may differ by 1e-18.
        EXPECT_NEAR(rec.samplePeriodSeconds, 2.5e-7, f.exactPeriod ? 1e-18 : 0.0);
        if (f.format != DataFormat::Sr) {
            EXPECT_NEAR(rec.startSeconds, -0.001, 1e-15);
        }
    }
}

TEST_F(DataFileTest, WavRateIsTheRoundedWholeRateAndNpyHeaderIsVersionOne)
{
    const Sweep s(10, 0.0, 1.0 / 44100.4); // 44100.4 Hz: 44100 in the header
    std::string bytes, error;
    ASSERT_TRUE(FormatWav(s.table, bytes, error)) << error;
    uint32_t rate;
    // Byte 24 is the rate field: 12 bytes of RIFF header, 8 of chunk header, 2 of format tag and 2
    // of channel count come before it. The bytes are copied because they need not be aligned for a
    // uint32_t.
    std::memcpy(&rate, bytes.data() + 24, 4);
    EXPECT_EQ(rate, 44100u);
    // The header can only say 44100, so the true period travels as text in the file.
    EXPECT_THAT(bytes, HasSubstr("sample period "));
    // 1 / 0.4 s is 2.5 Hz and becomes 3; below, a period of 10 s is 0.1 Hz, which plain rounding
    // would turn into 0.
    EXPECT_EQ(WholeSampleRate(1.0 / 2.5), 3);      // halves up
    EXPECT_EQ(WholeSampleRate(10.0), 1);           // at least 1 Hz
    EXPECT_EQ(WholeSampleRate(1.0 / 1000.49), 1000);
    const std::string npy = FormatNpy(s.table);
    // The length 8 is given because the last version byte is zero and would otherwise end the
    // string early.
    EXPECT_EQ(npy.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // The header length is a little-endian 16-bit number in bytes 8 and 9. The casts keep a byte
    // above 127 from being sign-extended.
    const size_t header = static_cast<unsigned char>(npy[8]) | (static_cast<unsigned char>(npy[9]) << 8);
    // Ten bytes of magic, version and length come before the header; together they fill a multiple
    // of 64, so the array starts aligned.
    EXPECT_EQ((10 + header) % 64, 0u);
    // Three columns for two channels: the time comes first, and all are stored as float64.
    EXPECT_THAT(npy.substr(10, header), HasSubstr("'descr': '<f8', 'fortran_order': False, 'shape': (10, 3)"));
    // Ten rows of three 8-byte elements, 240 bytes, and nothing after them.
    EXPECT_EQ(npy.size(), 10 + header + 10 * 3 * 8);
}

// A small stored zip built by libzip, whose fields a test may then falsify.
std::string Zip(const std::vector<std::pair<std::string, std::string>> &members, bool deflate = false)
{
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    // Opening the archive takes over one reference to the buffer and zip_close releases it. This
    // second one keeps the finished bytes readable afterwards, and zip_source_free gives it back
    // at the end.
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    for (const auto &[name, data] : members) {
        // The last argument 0 leaves the data with the caller. libzip reads it only in zip_close,
        // so the members must stay alive until then.
        zip_source_t *src = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t i = zip_file_add(zip, name.c_str(), src, 0);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The archive is written into the buffer here; before this call there is nothing to read back.
    zip_close(zip);
    zip_source_open(buffer);
    zip_stat_t st;
    zip_source_stat(buffer, &st);
    std::string out(st.size, '\0');
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

const char kMetadata[] = "[device 1]\nsamplerate=1 MHz\ntotal analog=1\nanalog1=A0\n";

// Sets every uncompressed-size field (local header and central directory) of the zip's
// members to `size`.
void DeclareSize(std::string &zip, const std::string &member, uint32_t size)
{
    // Local headers: name length at 26, name at 30; central directory: 28 and 46.
    for (const auto &[magic, lengthAt, nameAt, sizeAt] :
         {std::tuple{"PK\x03\x04", 26, 30, 22}, std::tuple{"PK\x01\x02", 28, 46, 24}})
        for (size_t at = 0; (at = zip.find(magic, at)) != std::string::npos; at += 4) {
            // Only the low byte of the name length is read, which is enough for member names
            // shorter than 256 bytes.
            const size_t length = static_cast<unsigned char>(zip[at + lengthAt]);
            if (zip.compare(at + nameAt, length, member) == 0 && length == member.size())
                std::memcpy(zip.data() + at + sizeAt, &size, 4);
        }
}

TEST_F(DataFileTest, BadFilesAreRefusedWithOneLineNamingFileAndReason)
{
    // Sixteen bytes are four float32 samples, a valid member until its declared size is changed.
    const std::string samples(16, '\0');
    std::string bomb = Zip({{"version", "2"}, {"metadata", kMetadata}, {"analog-1-1-1", std::string(1 << 16, '\0')}}, true);
    DeclareSize(bomb, "analog-1-1-1", 16); // inflates to far more than it declares
    std::string huge = Zip({{"version", "2"}, {"metadata", kMetadata}, {"analog-1-1-1", samples}});
    DeclareSize(huge, "analog-1-1-1", 0x7ffffff0u); // declares more than the limit
    std::string npyHuge("\x93NUMPY\x01\x00", 8);
    // 67108865 rows are one more than the limit of 67108864, so the refusal must come from the
    // header alone: no element follows it.
    const std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (67108865, 2), }\n";
    // The dictionary is shorter than 256 characters, so its length fits the low byte and the high
    // byte is zero.
    npyHuge += static_cast<char>(dict.size());
    npyHuge += '\0';
    npyHuge += dict;
    // The temporary Sweep lives until the end of this statement, so the table's pointers are still
    // valid while the array is formatted.
    std::string npyShort = FormatNpy(Sweep(100).table);
    // Drops the last of the 300 float64 elements while the header still promises 100 x 3.
    npyShort.resize(npyShort.size() - 8);
    const struct {
        DataFormat format;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {DataFormat::Csv, "", "no header line"},
        {DataFormat::Csv, "1,2\n3,4\n", "not a header line"},
        {DataFormat::Csv, "time_s,ch1_V\n0,1\n1,volts\n", "line 3: column 2: \"volts\" is not a finite number"},
        {DataFormat::Csv, "time_s,ch1_V\n0,1\n1\n", "line 3: 1 fields where the header names 2"},
        {DataFormat::Csv, "time_s,ch1_V\n0,1\n0,2\n", "line 3: the time does not increase"},
        {DataFormat::Csv, "time_s,ch1_V\n0,nan\n1,2\n", "not a finite number"},
        {DataFormat::Csv, "time_s,ch1_V\n0,1\n", "fewer than two samples"},
        {DataFormat::Csv, "t,v\n" + std::string(70000, '1') + "\n", "longer than 65536 bytes"},
        {DataFormat::Npy, "not numpy", "not a NumPy array file"},
        {DataFormat::Npy, npyHuge, "more than 67108864 samples per channel"},
        {DataFormat::Npy, npyShort, "ends before the 100 x 3 elements"},
        {DataFormat::Wav, "RIFF\x10\0\0\0WAVEjunk", "not a sound file"},
        {DataFormat::Sr, "PK not a zip", "not a sigrok session"},
        {DataFormat::Sr, Zip({{"version", "2"}}), "no \"metadata\" member"},
        {DataFormat::Sr, Zip({{"version", "3"}, {"metadata", kMetadata}}), "version \"3\" is not supported"},
        {DataFormat::Sr, Zip({{"version", "2"}, {"metadata", "[device 1]\nsamplerate=1 MHz\nprobe1=D0\n"}}),
         "no analog channel"},
        {DataFormat::Sr, Zip({{"version", "2"}, {"metadata", kMetadata}}), "no samples for channel \"A0\""},
        {DataFormat::Sr, Zip({{"version", "2"}, {"metadata", kMetadata}, {"analog-1-1-1", "abcde"}}),
         "not a whole number of float samples"},
        {DataFormat::Sr, bomb, "longer than its declared size"},
        {DataFormat::Sr, huge, "more than 67108864 samples per channel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        Recording rec;
        std::vector<std::string> notes;
        std::string error;
        EXPECT_FALSE(ReadBytes(c.bytes, c.format, rec, notes, error, "bad.file"));
        EXPECT_THAT(error, HasSubstr(c.reason));
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file name.
        EXPECT_EQ(error.rfind("bad.file: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(rec.Samples(), 0);
    }
}

TEST_F(DataFileTest, ExtraChannelsAndATruncatedWavAreSaidOnce)
{
    std::vector<std::string> notes;
    Recording rec;
    std::string error;
    // Semicolons separate the fields here. The first column is the time and does not count as a
    // value column, so a and b are kept and c is dropped.
    ASSERT_TRUE(ReadBytes("time_s;a;b;c\n0;1;2;3\n0.5;4;5;6\n", DataFormat::Csv, rec, notes, error, "x.csv")) << error;
    EXPECT_THAT(notes, ElementsAre("x.csv: 3 value columns; the first two are shown"));
    EXPECT_EQ(rec.names[1], "b");
    EXPECT_EQ(rec.volts[1], (std::vector<float>{2, 5}));
    // The period comes from the time column: 0.5 - 0.
    EXPECT_EQ(rec.samplePeriodSeconds, 0.5);

    std::string wav;
    ASSERT_TRUE(FormatWav(Sweep(1000).table, wav, error)) << error;
    // The comment chunk follows the data; cut the data itself short.
    const size_t data = wav.find("data");
    // Keeps the 8 bytes of chunk id and size, then 600 frames of two float32 values, 8 bytes each.
    // The size field still announces 1000 frames.
    wav.resize(data + 8 + 600 * 8);
    // Emptied so that the match below sees only the note of the second read.
    notes.clear();
    ASSERT_TRUE(ReadBytes(wav, DataFormat::Wav, rec, notes, error, "cut.wav")) << error;
    EXPECT_EQ(rec.Samples(), 600);
    EXPECT_THAT(notes, ElementsAre("cut.wav: ends after 600 of 1000 samples"));
}

TEST_F(DataFileTest, ALongRecordingOpensAsConsecutiveSweepsAndExportsEachOne)
{
    // 70000 samples: sweeps of 32766, 32766 and 4468; a 1 kHz sine of 0.5 V amplitude at 100 kHz.
    std::string csv = "time_s,ch1_V\n";
    // std::to_string writes six decimals: the 10 µs time steps come out whole, while the voltages
    // are rounded to a microvolt.
    for (int i = 0; i < 70000; ++i)
        csv += std::to_string(i * 1e-5) + "," + std::to_string(0.5 * std::sin(2 * M_PI * 1000 * i * 1e-5)) + "\n";
    Put(Path("long.csv"), csv);
    CTraxisDoc doc;
    std::string error;
    ASSERT_TRUE(doc.OnOpenDocument(Path("long.csv"), error)) << error;
    EXPECT_EQ(doc.isLive, 0);
    // 70000 = 32766 + 32766 + 4468, so the last sweep is a short one.
    ASSERT_EQ(RecordedSweepCount(doc), 3);
    EXPECT_THAT(recordingNotes(), ElementsAre(HasSubstr("shown as 3 sweeps of up to 32766")));
    EXPECT_EQ(doc.sweepSettings.sweepLength, 32766);
    // 100 kHz is a period of 10000 ns.
    EXPECT_EQ(doc.sweepSettings.samplePeriodNs, 10000);
    EXPECT_EQ(doc.channelSettings[0].FullScaleMv(), 600); // the smallest range holding 0.5 V
    EXPECT_EQ(doc.channelSettings[1].channelMode, 0);
    // The measurements are there right after opening, taken from the first sweep; its 32766
    // samples hold about 327 periods of the sine.
    EXPECT_NEAR(doc.measurements[0].frequencyHz, 1000.0, 1.0);
    EXPECT_NEAR(doc.measurements[0].rmsVolts, 0.5 / std::sqrt(2.0), 0.005);
    // Sweeps count from 0, so 2 is the last one and 3 is refused below.
    ASSERT_TRUE(ShowRecordedSweep(doc, 2));
    EXPECT_EQ(doc.sweepSettings.sweepLength, 70000 - 2 * 32766);
    // The delay places the sweep within the recording: 65532 samples before it at 10 µs each make
    // 0.65532 s.
    EXPECT_FLOAT_EQ(doc.sweepSettings.delaySeconds, 2 * 32766 * 1e-5f);
    EXPECT_FALSE(ShowRecordedSweep(doc, 3));

    std::vector<std::string> written;
    // The document is showing sweep 2, yet all three are written, numbered from the 0 given here.
    ASSERT_TRUE(ExportSweeps(doc, Path("out.npy"), 0, written, error)) << error;
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2], Path("out00002.npy"));
    Recording rec;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadFile(written[1], rec, notes, error)) << error;
    ASSERT_EQ(rec.Samples(), 32766);
    // The second file starts at the first sample the first file does not hold, so none is lost or
    // repeated at the seam.
    EXPECT_EQ(rec.volts[0][0], doc.recording->volts[0][32766]);
    EXPECT_NEAR(rec.startSeconds, 32766 * 1e-5, 1e-12);
}

TEST_F(DataFileTest, ASweepExportsTheLogFilesVoltsOfTheChannelsThatAreOn)
{
    ChannelSettings &ch = live->channelSettings[0];
    ch.rangeIndex = 2; // 6 V
    ch.calGain = 1.5f;
    ch.offsetVolts = 0.25f;
    ch.calOffsetVolts = -0.125f;
    ch.probeIndex = 1; // x10
    // With the second channel off, the file must hold a single value column.
    live->channelSettings[1].channelMode = 0;
    live->sweepSettings.sweepLength = 500;
    live->sweepSettings.delaySeconds = 0.5f;
    for (int i = 0; i < 500; ++i)
        live->sampleBuffers[0][i] = static_cast<int16_t>(i % 256 - 128);
    live->samplesRead[0] = live->samplesRead[1] = 500;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(ExportSweeps(*live, Path("s.csv"), 7, written, error)) << error;
    EXPECT_THAT(written, ElementsAre(Path("s00007.csv")));
    Recording rec;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadFile(written[0], rec, notes, error)) << error;
    ASSERT_EQ(rec.channels, 1);
    ASSERT_EQ(rec.Samples(), 500);
    // 6000 mV x 1.5 is a full scale of 9000 mV to either side, 18 V over 256 codes, or 0.0703125 V
    // per code.
    const float gain = static_cast<float>(static_cast<double>(6000.0f * 1.5f) * (0.002 / 256));
    // The codes -128, -127, 127 and 115: both ends of the range, a neighbour and the last sample.
    for (int i : {0, 1, 255, 499}) {
        const float s = static_cast<float>(i % 256 - 128);
        // 0.125 is the sum of the two offsets, 0.25 and -0.125, and the x10 probe multiplies after
        // it is added: code -128 gives (-9 + 0.125) x 10 = -88.75 V. The comparison is exact, so
        // the order of the float operations matters.
        EXPECT_EQ(rec.volts[0][i], ((s * gain) + 0.125f) * 10.0f) << i;
    }
    EXPECT_EQ(rec.startSeconds, 0.5);
    EXPECT_NEAR(rec.samplePeriodSeconds, 200e-6, 1e-15);

    // One sample fewer than the sweep length of 500 marks the sweep as unfinished.
    live->samplesRead[0] = 499; // a sweep still arriving
    EXPECT_FALSE(ExportSweeps(*live, Path("part.csv"), 0, written, error));
    EXPECT_THAT(error, HasSubstr("the sweep is not complete yet"));
    live->channelSettings[0].channelMode = 0;
    // Cleared so that the last check shows that neither of the two refused exports below added a
    // name.
    written.clear();
    EXPECT_FALSE(ExportSweeps(*live, Path("none.wav"), 0, written, error));
    EXPECT_THAT(error, HasSubstr("no channel is on"));
    EXPECT_FALSE(ExportSweeps(*live, Path("x.txt"), 0, written, error));
    EXPECT_THAT(error, HasSubstr("known: .csv, .npy, .sr, .wav"));
    EXPECT_TRUE(written.empty());
}

TEST_F(DataFileTest, NumberedNamesPutTheSweepBeforeTheExtension)
{
    // The number is padded to five digits. Only a dot in the last path component starts an
    // extension, so /a.b/run has none, and a number of six digits is written in full.
    EXPECT_EQ(NumberedName("run.csv", 3), "run00003.csv");
    EXPECT_EQ(NumberedName("/a.b/run", 12), "/a.b/run00012");
    EXPECT_EQ(NumberedName("x.tar.wav", 123456), "x.tar123456.wav");
}

TEST_F(DataFileTest, AFileThatCannotBeOpenedLeavesTheDocumentAsItWas)
{
    // A complete version 1.0 preamble with a header length of 2 and an empty dictionary. The
    // length 12 is given because the text contains zero bytes.
    Put(Path("bad.npy"), std::string("\x93NUMPY\x01\x00\x02\x00{}", 12));
    CTraxisDoc doc;
    std::string error;
    EXPECT_FALSE(doc.OnOpenDocument(Path("bad.npy"), error));
    EXPECT_THAT(error, HasSubstr("bad.npy: the array header has no element type"));
    // The reader fails before the document is touched: it has no recording, no samples, and still
    // its sweep length of 500.
    EXPECT_EQ(doc.recording, nullptr);
    EXPECT_EQ(doc.samplesRead[0], 0);
    EXPECT_EQ(doc.sweepSettings.sweepLength, 500);
}

} // namespace
