// SPDX-License-Identifier: GPL-3.0-or-later
// A live document started up on the standard adapter, and a scratch directory per test.
#ifndef TRAXIS_TESTS_FILES_FILES_FIXTURE_H
#define TRAXIS_TESTS_FILES_FILES_FIXTURE_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "acquisition/hardware.h"
#include "core_fixture.h"
#include "files/logfiles.h"
#include "files/wconfig.h"

// Gives each test a freshly started live document and an empty directory of its own. SetUp runs
// the core set-up first and resets the shared log and configuration file state before the document
// starts; TearDown clears the directory and that state before the core tear-down. A derived
// fixture must call both.
class FilesTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        logFileState().Reset();
        configFileState().Reset();
        live = &NewDocument();
        StartUpLive();
        driver.Take();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process number keeps two runs of the same test apart.
        dir = std::filesystem::temp_directory_path() /
              ("traxis-files-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        logFileState().Reset();
        configFileState().Reset();
        CoreTest::TearDown();
    }
    std::string Path(const std::string &name) const { return (dir / name).string(); }
    static std::string Slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Put(const std::string &path, const std::string &text)
    {
        // The temporary stream closes at the end of this statement, so the bytes are readable on
        // return.
        std::ofstream(path, std::ios::binary) << text;
    }

    CTraxisDoc *live = nullptr;
    std::filesystem::path dir;
};

#endif
