// SPDX-License-Identifier: GPL-3.0-or-later
// printf-style formatting that gives the bytes of the "C" locale whatever locale the C library
// is in: every number the program writes (files, clipboard, headless output, screen texts)
// carries a decimal point, never a comma. The window toolkit switches the C library to the
// user's locale, so plain snprintf would follow it.
#ifndef TRAXIS_ACQUISITION_CFORMAT_H
#define TRAXIS_ACQUISITION_CFORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>

// As std::snprintf: writes at most `size` bytes including the terminating NUL and returns the
// length the whole text has. Takes the conversions d i u o x X c s p f F e E g G and %%, the
// flags - + space 0 # (# with integers only; the locale's ' grouping is ignored), width and
// precision (also *), and the length modifiers hh h l ll z j t (and L, a long double taken as
// a double). Floating conversions go through std::to_chars, which gives printf's digits and
// rounding.
int FormatC(char *out, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatCV(char *out, std::size_t size, const char *format, std::va_list args);

// The same into a string.
std::string FormatCString(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
