// SPDX-License-Identifier: GPL-3.0-or-later
// Puts the C library's locale (and LOCPATH, where locales are looked for) back as they were
// when it was made: a test that changes them, or starts the program that does (it sets
// LC_NUMERIC to "C"), leaves them to the next test as it found them.
#ifndef TRAXIS_TESTS_SUPPORT_LOCALE_GUARD_H
#define TRAXIS_TESTS_SUPPORT_LOCALE_GUARD_H

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

class LocaleGuard {
public:
    LocaleGuard()
    {
        if (const char *all = std::setlocale(LC_ALL, nullptr))
            locale_ = all;
        if (const char *path = std::getenv("LOCPATH"))
            locpath_ = path;
    }
    ~LocaleGuard()
    {
        if (locpath_)
            ::setenv("LOCPATH", locpath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        if (!locale_.empty())
            std::setlocale(LC_ALL, locale_.c_str());
    }
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    std::string locale_; // as setlocale(LC_ALL, nullptr) names it, every category
    std::optional<std::string> locpath_;
};

#endif
