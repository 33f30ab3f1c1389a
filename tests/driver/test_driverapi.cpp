// SPDX-License-Identifier: GPL-3.0-or-later
// Binding a driver build by name: resolution beside the executable, and the one-line
// errors of a missing library or export.
#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/driverapi.h"
#include "acquisition/driverapi_elf.h"

namespace {

// Covers loading a driver build through LoadDriver and the header check CheckElfImage beneath it.
// The loading tests share the one binding that driverApi() returns, so each successful load is
// followed by UnloadDriver before the next test begins. The bad input comes from the real
// simulated build, read whole here and then either written out cut short or patched in memory, so
// that a single property is wrong at a time.
std::vector<unsigned char> SimulatedBuild()
{
    std::ifstream in(TRAXIS_BIN_DIR "/libtraxisdrv-sim.so", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first `bytes` bytes of the simulated build, as an interrupted copy leaves it.
std::string CutShortCopy(size_t bytes)
{
    const std::vector<unsigned char> whole = SimulatedBuild();
    // The name is built from the length and the process id alone. Two lengths get two files,
    // parallel test processes do not collide, and a second call with the same length returns the
    // same path, which the clean-up in FailuresGiveOneLineAndKeepTheBinding relies on.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("traxis-cut-" + std::to_string(bytes) + "-" + std::to_string(getpid()) + ".so"))
                                 .string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a loader. The minimum keeps the write inside the buffer when more
    // bytes are asked for than the build has.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(whole.data()),
                                                static_cast<std::streamsize>(std::min(bytes, whole.size())));
    return path;
}

TEST(DriverApi, BindsEveryExportOfEveryBuild)
{
    for (const char *which : {"sim", "adapter", "audio"}) {
        SCOPED_TRACE(which);
        std::string error;
        ASSERT_TRUE(LoadDriver(which, error)) << error;
        const DriverApi &api = driverApi();
        // The && chain tests the pointers themselves and calls nothing. A single null entry makes
        // the whole expectation fail, without saying which export it was.
        EXPECT_TRUE(api.DVRCONFIG && api.STARTDVR && api.ENDDVR && api.SET_VPORT &&
                    api.SET_ACDC && api.SET_SWEEP && api.SET_COUNT && api.SET_TRIG &&
                    api.TRIGCAPDLY && api.SET_CHANS && api.READ_SAMPLES && api.CHK_TRACE);
        // Calling through the table shows that the bound address really is the function; the
        // longest sweep must be the same in all three builds.
        EXPECT_EQ(api.DVRCONFIG(1)->maxSweepLength, 16384);
        const int16_t kind = std::string(which) == "sim"     ? TRAXIS_KIND_SIMULATED
                             : std::string(which) == "audio" ? TRAXIS_KIND_SOUND_INPUT
                                                             : TRAXIS_KIND_PORT_ADAPTER;
        EXPECT_EQ(LoadedDriverKind(), kind);
        UnloadDriver();
        EXPECT_EQ(driverApi().DVRCONFIG, nullptr);
    }
}

TEST(DriverApi, FailuresGiveOneLineAndKeepTheBinding)
{
    std::string error;
    ASSERT_TRUE(LoadDriver("sim", error));
    // One pointer stands for the whole binding. It is compared after each failed load, so a loader
    // that cleared or replaced the table before it detected the error would be caught.
    auto bound = driverApi().CHK_TRACE;
    struct Case {
        std::string which, expected;
    } cases[] = {
        {"/nonexistent/libnone.so", "cannot load driver library /nonexistent/libnone.so"},
        {std::string(TRAXIS_BIN_DIR) + "/libtraxis_partial_driver.so", "has no export STARTDVR"},
        {"libtraxis_partial_driver.so", "has no export STARTDVR"}, // found beside the program
        // A bare name found nowhere: the message says where it was looked for.
        {"libtraxis_nowhere.so", "libtraxis_nowhere.so: it is neither beside the program (" + std::string(TRAXIS_BIN_DIR) +
                                     ") nor in "},
        {"", "no driver library named"},
        {std::string(TRAXIS_BIN_DIR) + "/libtraxis_data_driver.so", "its export DVRCONFIG is not a function"},
        {CutShortCopy(20000), "is cut short: its segments reach to byte "},
        {CutShortCopy(3), "is not a shared library (no ELF header)"},
    };
    for (const Case &c : cases) {
        // Emptied for each case, since text left by the previous failure could otherwise satisfy
        // the search below.
        error.clear();
        EXPECT_FALSE(LoadDriver(c.which, error)) << c.which;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(driverApi().CHK_TRACE, bound);
    }
    UnloadDriver();
    // The call is made for the path it returns: it writes the same file once more, and the file is
    // then removed.
    std::filesystem::remove(CutShortCopy(20000));
    std::filesystem::remove(CutShortCopy(3));
}

// A build copied under another name still says what it is.
TEST(DriverApi, TheKindComesFromTheBuildNotItsName)
{
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("traxis-renamed-" + std::to_string(getpid()) + ".so");
    // With overwriting on, a file left by an earlier run that had the same process id is replaced;
    // without it copy_file would throw.
    std::filesystem::copy_file(TRAXIS_BIN_DIR "/libtraxisdrv-audio.so", copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::string error;
    ASSERT_TRUE(LoadDriver(copy.string(), error)) << error;
    EXPECT_TRUE(LoadedDriverIsAudio());
    EXPECT_FALSE(LoadedDriverIsSimulated());
    UnloadDriver();
    std::filesystem::remove(copy);
}

// The header checks on damaged copies of a real build: each refused with its reason, and
// never read past the bytes given.
TEST(DriverFile, DamagedHeadersAreRefusedWithTheirReason)
{
    const std::vector<unsigned char> good = SimulatedBuild();
    // A build that cannot be opened reads as an empty vector. Stopping here keeps the header copy
    // and the patches below inside the buffer.
    ASSERT_GT(good.size(), sizeof(ElfW(Ehdr)));
    // Starts at a value other than the expected one, so the zero below shows that the check itself
    // stored it.
    size_t needed = 1;
    // The arguments are the bytes in hand, how many there are, the size of the whole file, and an
    // output for how many bytes the check still wants. Here the whole file is in hand, so nothing
    // more is wanted.
    EXPECT_EQ(CheckElfImage(good.data(), good.size(), good.size(), needed), "");
    EXPECT_EQ(needed, 0u);

    // Copied out with memcpy because a byte buffer may not be read through a header pointer
    // without breaking the aliasing rules.
    ElfW(Ehdr) header;
    std::memcpy(&header, good.data(), sizeof header);
    struct Case {
        const char *what;
        void (*damage)(std::vector<unsigned char> &bytes, const ElfW(Ehdr) &header);
        const char *expected;
    } cases[] = {
        {"class", [](auto &b, auto &) { b[EI_CLASS] = ELFCLASS32; }, "is a 32-bit library"},
        {"type", [](auto &b, auto &) { b[offsetof(ElfW(Ehdr), e_type)] = ET_EXEC; }, "is not a shared library (ELF type 2)"},
        {"no segments", [](auto &b, auto &) { std::memset(&b[offsetof(ElfW(Ehdr), e_phnum)], 0, 2); }, "damaged ELF headers"},
        {"table far away",
         [](auto &b, auto &) {
             // This is 2 to the power 40, about a million million bytes, far beyond the size of
             // the build.
             const uint64_t far = uint64_t(1) << 40;
             std::memcpy(&b[offsetof(ElfW(Ehdr), e_phoff)], &far, sizeof far);
         },
         "is cut short: its segment table"},
        {"segment past the end",
         [](auto &b, auto &h) {
             ElfW(Phdr) last;
             std::memcpy(&last, &b[h.e_phoff + (h.e_phnum - 1u) * sizeof last], sizeof last);
             // The segment now starts 8 bytes before the end and claims 64, so it reaches 56 bytes
             // past it. The memory size is set as well, because a segment may not hold more file
             // bytes than memory bytes.
             last.p_offset = b.size() - 8;
             last.p_filesz = 64;
             last.p_memsz = 64;
             std::memcpy(&b[h.e_phoff + (h.e_phnum - 1u) * sizeof last], &last, sizeof last);
         },
         "is cut short: its segments"},
        {"sections past the end",
         [](auto &b, auto &) {
             // Ten bytes are left after this offset, fewer than the 64 that one 64-bit section
             // header takes.
             const uint64_t at = b.size() - 10;
             std::memcpy(&b[offsetof(ElfW(Ehdr), e_shoff)], &at, sizeof at);
         },
         "is cut short: its section headers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the faults do not add up.
        std::vector<unsigned char> bytes = good;
        c.damage(bytes, header);
        EXPECT_NE(CheckElfImage(bytes.data(), bytes.size(), bytes.size(), needed).find(c.expected),
                  std::string::npos)
            << CheckElfImage(bytes.data(), bytes.size(), bytes.size(), needed);
    }
    // Only the header in hand: the rest is asked for, not read.
    EXPECT_EQ(CheckElfImage(good.data(), sizeof(ElfW(Ehdr)), good.size(), needed), "");
    // The wanted length is the end of the segment table. With a table at offset 64 and 10 entries
    // of 56 bytes it would be 64 + 560 = 624.
    EXPECT_EQ(needed, header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)));
}

} // namespace
