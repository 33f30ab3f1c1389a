// SPDX-License-Identifier: GPL-3.0-or-later
// Binding a driver build by name: resolution beside the executable, and the one-line
// errors of a missing library or export.
#include <string>

#include <gtest/gtest.h>

#include "acquisition/driverapi.h"

namespace {

TEST(DriverApi, BindsEveryExportOfEveryBuild)
{
    for (const char *which : {"sim", "adapter", "audio"}) {
        SCOPED_TRACE(which);
        std::string error;
        ASSERT_TRUE(LoadDriver(which, error)) << error;
        const DriverApi &api = driverApi();
        EXPECT_TRUE(api.DVRCONFIG && api.STARTDVR && api.ENDDVR && api.SET_VPORT &&
                    api.SET_ACDC && api.SET_SWEEP && api.SET_COUNT && api.SET_TRIG &&
                    api.TRIGCAPDLY && api.SET_CHANS && api.READ_SAMPLES && api.CHK_TRACE);
        EXPECT_EQ(api.DVRCONFIG(1)->maxSweepLength, 16384);
        UnloadDriver();
        EXPECT_EQ(driverApi().DVRCONFIG, nullptr);
    }
}

TEST(DriverApi, FailuresGiveOneLineAndKeepTheBinding)
{
    std::string error;
    ASSERT_TRUE(LoadDriver("sim", error));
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
    };
    for (const Case &c : cases) {
        error.clear();
        EXPECT_FALSE(LoadDriver(c.which, error)) << c.which;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(driverApi().CHK_TRACE, bound);
    }
    UnloadDriver();
}

} // namespace
