// SPDX-License-Identifier: GPL-3.0-or-later
// The locale-free formatter: the bytes of printf in the "C" locale while the C library is in
// a locale whose decimal separator is a comma.
#include <gmock/gmock.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "acquisition/cformat.h"
#include "tests/support/locale_guard.h"

namespace {

class CFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("LOCPATH", TRAXIS_COMMA_LOCPATH, 1);
        ASSERT_NE(std::setlocale(LC_NUMERIC, TRAXIS_COMMA_LOCALE), nullptr)
            << "the test locale " TRAXIS_COMMA_LOCALE " is missing from " TRAXIS_COMMA_LOCPATH;
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 0.25);
        ASSERT_STREQ(text, "0,25"); // the C library itself would write a comma now
    }

    LocaleGuard locale; // puts back what SetUp changes
};

// printf in the "C" locale against FormatC in the comma locale, same arguments.
#define EXPECT_LIKE_C_PRINTF(size, ...)                                                        \
    do {                                                                                       \
        char want[600] = "", got[600] = "";                                                    \
        const volatile std::size_t room = (size); /* no truncation warnings: it is wanted */ \
        std::setlocale(LC_NUMERIC, "C");                                                       \
        const int wantLength = std::snprintf(want, room, __VA_ARGS__);                         \
        std::setlocale(LC_NUMERIC, TRAXIS_COMMA_LOCALE);                                       \
        const int gotLength = FormatC(got, room, __VA_ARGS__);                                 \
        EXPECT_STREQ(got, want) << #__VA_ARGS__;                                               \
        EXPECT_EQ(gotLength, wantLength) << #__VA_ARGS__;                                      \
    } while (0)

TEST_F(CFormatTest, FloatingConversionsGivePrintfsBytesWithAPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *format;
        double value;
    } cases[] = {
        // The program's own formats.
        {"%7.3f mSec      ", 6.4},    {"%10f", -0.0000005},      {", %12f", 9.843751},
        {"%g", 0.25},                 {"%g", 156.25},             {"%g", 0.0064},
        {"%g", 3.40282347e38},        {"%g", 1e-5},               {"%g", 123456789.0},
        {"%5.1f uS", 999.95},         {"%8.3f kV", -1234.5678},   {"%7.2f dB  ", -120.005},
        {"%7.3f, ", 2500.0},          {"%10f,", 13.0999999},
        // Rounding, signs, padding, the other conversions.
        {"%.0f", 0.5},    {"%.0f", 1.5},     {"%.0f", 2.5},    {"%.3f", 1.0005},
        {"%-10.2f|", 3.14159}, {"%+e", 12345.678}, {"% .3E", -0.000123}, {"%010.4f", -2.5},
        {"%G", 1e-10},    {"%.10g", M_PI},   {"%.0e", 15.0},   {"%.0g", 0.0},
        {"%f", 1e300},    {"%g", DBL_MIN},   {"%e", DBL_TRUE_MIN}, {"%.40f", 0.1},
        {"%f", -0.0},     {"%8f|", inf},     {"%-6f|", -inf},  {"%F", nan},
        {"%05f", inf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_LIKE_C_PRINTF(sizeof want, c.format, c.value);
    }
}

TEST_F(CFormatTest, OtherConversionsAndTruncationFollowPrintf)
{
    // %hhd of the int 300: printf narrows it to a char itself, which is what is compared here
    // (clang's format check would have the char passed already narrowed).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#endif
    EXPECT_LIKE_C_PRINTF(sizeof want, "%5d|%-4s|%c|%3.3lld|%#x|%lu|%%|%hhd|%05zu", -42, "ab", 'Z',
                         7LL, 255u, 4000000000UL, 300, size_t{12});
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    EXPECT_LIKE_C_PRINTF(sizeof want, " %5.0d ", 0);
    EXPECT_LIKE_C_PRINTF(sizeof want, "%*.*f|%-*d|", 9, 2, 1.005, 4, 3);
    EXPECT_LIKE_C_PRINTF(sizeof want, "%.3s%s", "abcdef", "");
    // A buffer too small keeps printf's count and its terminating NUL.
    EXPECT_LIKE_C_PRINTF(5, "%7.3f", 1.0);
    EXPECT_LIKE_C_PRINTF(1, "%d", 12345);
    EXPECT_EQ(FormatC(nullptr, 0, "%10f", 1.5), 10);
    EXPECT_EQ(FormatCString("%ld,%g,%g", 3L, 0.0064, -2.5e-7), "3,0.0064,-2.5e-07");
}

} // namespace
