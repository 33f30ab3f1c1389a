// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/cformat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// Output bounded like snprintf's: bytes past the room are counted, not written.
class Sink {
public:
    // `out` stays the caller's and may be null when `size` is 0, since no write passes the room
    // checks then.
    Sink(char *out, std::size_t size) : out_(out), size_(size) {}
    // Copies what fits and keeps one byte for the NUL, yet adds the full n to length_. With size_
    // 8 and length_ 5, a Put of 4 bytes has room for 8 - 1 - 5 = 2, so 2 are copied and length_
    // becomes 9.
    void Put(const char *text, std::size_t n)
    {
        if (length_ + 1 < size_) {
            const std::size_t room = size_ - 1 - length_;
            std::memcpy(out_ + length_, text, std::min(n, room));
        }
        length_ += n;
    }
    void Repeat(char c, std::size_t n)
    {
        for (std::size_t i = 0; i < n && length_ + i + 1 < size_; ++i)
            out_[length_ + i] = c;
        length_ += n;
    }
    int Finish()
    {
        // After a cut text length_ lies beyond the buffer, so the NUL goes into the last byte:
        // size_ 8 and length_ 9 put it at index 7, and 9 is returned.
        if (size_ > 0)
            out_[std::min(length_, size_ - 1)] = '\0';
        return length_ > INT_MAX ? INT_MAX : static_cast<int>(length_);
    }

private:
    char *out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

// One conversion's flags, field width and precision, as written after its '%'.
struct Field {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int precision = -1; // none given
};

// Sets sign, body and padding in one of three orders. For width 8, sign "-" and body "3.14" the
// pad is 8 - 5 = 3: the left flag gives "-3.14" and three blanks, the zero flag "-0003.14",
// neither of them three blanks and "-3.14". Left is tested first and so overrides zero. A text
// wider than its field is not cut.
void PutPadded(Sink &sink, const Field &field, const char *sign, const char *body, std::size_t bodyLength,
               bool zeroPadding)
{
    const std::size_t signLength = std::strlen(sign);
    const std::size_t length = signLength + bodyLength;
    const std::size_t pad = field.width > 0 && static_cast<std::size_t>(field.width) > length
                                ? static_cast<std::size_t>(field.width) - length
                                : 0;
    if (field.left) {
        sink.Put(sign, signLength);
        sink.Put(body, bodyLength);
        sink.Repeat(' ', pad);
    } else if (field.zero && zeroPadding) {
        sink.Put(sign, signLength);
        sink.Repeat('0', pad);
        sink.Put(body, bodyLength);
    } else {
        sink.Repeat(' ', pad);
        sink.Put(sign, signLength);
        sink.Put(body, bodyLength);
    }
}

void PutFloat(Sink &sink, const Field &field, char conversion, double value)
{
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    // signbit rather than a comparison with 0, so that negative zero keeps its minus; plus wins
    // over space.
    const char *sign = std::signbit(value) ? "-" : field.plus ? "+" : field.space ? " " : "";
    const double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        const char *body = std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        PutPadded(sink, field, sign, body, 3, false);
        return;
    }
    std::chars_format format = std::chars_format::general;
    switch (conversion) {
    case 'f':
    case 'F':
        format = std::chars_format::fixed;
        break;
    case 'e':
    case 'E':
        format = std::chars_format::scientific;
        break;
    default:
        break;
    }
    // A missing precision means 6, as in printf. It has to be passed on, because to_chars without
    // a precision writes the shortest digits that read back as the same value.
    const int precision = field.precision < 0 ? 6 : field.precision;
    // The largest double in fixed notation has 309 digits before the point.
    std::string digits(static_cast<std::size_t>(precision) + 340, '\0');
    const std::to_chars_result r =
        std::to_chars(digits.data(), digits.data() + digits.size(), magnitude, format, precision);
    std::size_t length = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - digits.data()) : 0;
    digits.resize(length);
    if (upper)
        for (char &c : digits)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A'); // not toupper: that one follows the locale
    PutPadded(sink, field, sign, digits.data(), digits.size(), true);
}

// Integer, character, string and pointer conversions involve no locale (without the '
// flag), so the C library formats them.
template <class T> void PutByLibrary(Sink &sink, const Field &field, const char *length, char conversion, T value)
{
    // Rebuilds the specification with * for width and precision, so their values travel as
    // arguments. The longest result, "%-+ 0#*.*jd", takes 11 characters and the NUL; a longer
    // `length` must be counted against the 16 bytes.
    char format[16] = "%";
    char *p = format + 1;
    if (field.left)
        *p++ = '-';
    if (field.plus)
        *p++ = '+';
    if (field.space)
        *p++ = ' ';
    if (field.zero)
        *p++ = '0';
    if (field.alt)
        *p++ = '#';
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    for (const char *l = length; *l; ++l)
        *p++ = *l;
    *p++ = conversion;
    *p = '\0';
    // snprintf takes a negative precision passed through * as none given. The C standard defines
    // no precision for c and p, so it is dropped there.
    const int precision = conversion == 'c' || conversion == 'p' ? -1 : field.precision;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(nullptr, 0, format, field.width, precision, value);
    if (n <= 0)
        return;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, field.width, precision, value);
#pragma GCC diagnostic pop
    // The count is snprintf's and not strlen's, so a %c of value 0 still puts its one zero byte.
    sink.Put(text.data(), static_cast<std::size_t>(n));
}

// Leaves p on the first character that is no digit. Without digits the result is 0, so "%.f" means
// precision 0. The clamp at each digit holds "99999999999" at 2147483647.
int ReadNumber(const char *&p)
{
    long n = 0;
    while (*p >= '0' && *p <= '9') {
        n = std::min<long>(n * 10 + (*p - '0'), INT_MAX);
        ++p;
    }
    return static_cast<int>(n);
}

} // namespace

// Copies runs of plain text whole and parses each % as flags, width, precision, length modifier
// and conversion. Arguments must be fetched in that order and with the type they were passed as,
// or the later ones are misread. `args` is used up on return, so a caller needing it twice must
// va_copy it first.
int FormatCV(char *out, std::size_t size, const char *format, std::va_list args)
{
    Sink sink(out, size);
    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            sink.Put(p, n);
            p += n;
            continue;
        }
        const char *start = p++;
        Field field;
        // Flags may come in any order and repeat. A 0 is a flag only before the width: "%010d" has
        // the zero flag and width 10.
        for (;; ++p) {
            if (*p == '-')
                field.left = true;
            else if (*p == '+')
                field.plus = true;
            else if (*p == ' ')
                field.space = true;
            else if (*p == '0')
                field.zero = true;
            else if (*p == '#')
                field.alt = true;
            else if (*p != '\'')
                break;
        }
        if (*p == '*') {
            ++p;
            // A negative * width means left-justified: -6 sets left and width 6. INT_MIN has no
            // positive counterpart in int and becomes INT_MAX.
            const int w = va_arg(args, int);
            field.left = field.left || w < 0;
            field.width = w < 0 ? (w == INT_MIN ? INT_MAX : -w) : w;
        } else {
            field.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int q = va_arg(args, int);
                field.precision = q < 0 ? -1 : q;
            } else {
                field.precision = ReadNumber(p);
            }
        }
        char length[3] = {};
        // Doubled letters are tried before single ones. The '\0' test in the next branch is needed
        // because strchr also finds the terminator, and p would then step past the end of the
        // format.
        if ((p[0] == 'h' || p[0] == 'l') && p[1] == p[0]) {
            length[0] = length[1] = p[0];
            p += 2;
        } else if (*p != '\0' && std::strchr("hlzjtL", *p)) {
            length[0] = *p++;
        }
        const char conversion = *p;
        if (conversion == '\0') {
            // The format ended inside a specification, so what there is of it is shown: "50%"
            // keeps its %.
            sink.Put(start, static_cast<std::size_t>(p - start));
            break;
        }
        ++p;
        const std::string_view len(length);
        switch (conversion) {
        case '%':
            sink.Put("%", 1);
            break;
        case 'd':
        case 'i': {
            intmax_t v = 0;
            // Types narrower than int arrive promoted, so they are fetched as int and then cut
            // back: 300 under hh becomes 44.
            if (len == "hh")
                v = static_cast<signed char>(va_arg(args, int));
            else if (len == "h")
                v = static_cast<short>(va_arg(args, int));
            else if (len == "l")
                v = va_arg(args, long);
            else if (len == "ll")
                v = va_arg(args, long long);
            else if (len == "z")
                v = va_arg(args, std::make_signed_t<std::size_t>);
            else if (len == "j")
                v = va_arg(args, intmax_t);
            else if (len == "t")
                v = va_arg(args, std::ptrdiff_t);
            else
                v = va_arg(args, int);
            PutByLibrary(sink, field, "j", conversion, v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uintmax_t v = 0;
            if (len == "hh")
                v = static_cast<unsigned char>(va_arg(args, unsigned));
            else if (len == "h")
                v = static_cast<unsigned short>(va_arg(args, unsigned));
            else if (len == "l")
                v = va_arg(args, unsigned long);
            else if (len == "ll")
                v = va_arg(args, unsigned long long);
            else if (len == "z")
                v = va_arg(args, std::size_t);
            else if (len == "j")
                v = va_arg(args, uintmax_t);
            else if (len == "t")
                v = static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(args, std::ptrdiff_t));
            else
                v = va_arg(args, unsigned);
            PutByLibrary(sink, field, "j", conversion, v);
            break;
        }
        case 'c':
            PutByLibrary(sink, field, "", 'c', va_arg(args, int));
            break;
        case 's':
            PutByLibrary(sink, field, "", 's', va_arg(args, const char *));
            break;
        case 'p':
            PutByLibrary(sink, field, "", 'p', va_arg(args, void *));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            // A long double is passed differently from a double, so it must be fetched as one and
            // narrowed afterwards.
            PutFloat(sink, field, conversion,
                     len == "L" ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double));
            break;
        default:
            // Not a conversion this formatter takes: shown as written.
            sink.Put(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    return sink.Finish();
}

int FormatC(char *out, std::size_t size, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int n = FormatCV(out, size, format, args);
    va_end(args);
    return n;
}

// The first pass measures with no buffer, the second writes into a string of that length. The list
// is copied beforehand because the first pass uses up the original.
std::string FormatCString(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = FormatCV(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    FormatCV(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}
