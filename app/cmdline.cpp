// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdline.h"

#include <getopt.h>

#include <algorithm>
#include <deque>
#include <cstring>

namespace {

// Parses a command line against one option table shared by several program modes, and formats help
// text from the same table. OurWords first drops the toolkit's options and joins optional values
// to their names; ParseCommandLine then runs getopt_long over the result, calling an option's
// handler as it is read and passing plain words to rules.word. The first failure is kept while
// parsing goes on, so handlers may still run after an error. getopt_long keeps its position in
// globals, so two parses must not overlap.
bool Takes(const CommandLineOption &o, unsigned mode)
{
    return (o.modes & mode) != 0;
}

const CommandLineOption *Find(const std::vector<CommandLineOption> &options, const std::string &name,
                              unsigned mode)
{
    for (const CommandLineOption &o : options)
        if (Takes(o, mode) && name == o.name)
            return &o;
    return nullptr;
}

// Joins the mode bits of the entries with this exact name: modes 1 and 4 give 5. A result of 0
// means that no mode knows the name, which is also what an abbreviation gets.
unsigned OtherModes(const std::vector<CommandLineOption> &options, const std::string &name)
{
    unsigned modes = 0;
    for (const CommandLineOption &o : options)
        if (name == o.name)
            modes |= o.modes;
    return modes;
}

// Accepts a dash and one letter, nothing longer, so "-ofile" does not count. The tests run left to
// right and stop at the terminator before reading beyond it.
bool IsShortOption(const std::vector<CommandLineOption> &options, const char *word, unsigned mode)
{
    if (word[0] != '-' || word[1] == '\0' || word[1] == '-' || word[2] != '\0')
        return false;
    return std::any_of(options.begin(), options.end(), [&](const CommandLineOption &o) {
        return Takes(o, mode) && o.shortName == word[1];
    });
}

// The words getopt_long is to see: without the toolkit's one-dash options and their values.
// `joined` keeps the "--name=VALUE" words made for OptionalWord entries.
std::vector<char *> OurWords(int argc, char **argv, const std::vector<CommandLineOption> &options,
                             const CommandLineRules &rules, std::deque<std::string> &joined)
{
    // The program name stays in front because getopt_long starts reading at index 1.
    std::vector<char *> words{argv[0]};
    for (int i = 1; i < argc; ++i) {
        char *word = argv[i];
        // From here on words are plain arguments, so they are copied untouched, including those
        // that look like toolkit options.
        if (std::strcmp(word, "--") == 0) {
            words.insert(words.end(), argv + i, argv + argc);
            break;
        }
        if (rules.toolkitOptions && word[0] == '-' && word[1] != '-' && word[1] != '\0' &&
            !IsShortOption(options, word, rules.mode)) {
            // The next word is taken as the toolkit option's value unless it starts with a dash or
            // a slash: "-style fusion" loses both words, while in "-x /tmp/a" the path stays.
            if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '/')
                ++i;
            continue;
        }
        words.push_back(word);
        // The value of one of our options stays ours, whatever it looks like.
        if (word[0] == '-' && word[1] == '-' && !std::strchr(word, '=')) {
            const CommandLineOption *o = Find(options, word + 2, rules.mode);
            if (o && o->arg == OptionArg::Required && i + 1 < argc)
                words.push_back(argv[++i]);
            else if (o && o->arg == OptionArg::OptionalWord && i + 1 < argc && argv[i + 1][0] != '-') {
                // getopt_long accepts an optional value just in the joined form, so "--log a.txt"
                // becomes "--log=a.txt". The deque leaves earlier strings where they are as it
                // grows, which keeps the pointers in `words` valid.
                joined.push_back(std::string(word) + "=" + argv[++i]);
                words.back() = joined.back().data();
            }
        }
    }
    // Ends the array as argv ends; the caller leaves this entry out of its count.
    words.push_back(nullptr);
    return words;
}

// The name of a "--name[=value]" word.
std::string LongName(const char *word)
{
    const char *equals = std::strchr(word, '=');
    return equals ? std::string(word + 2, equals) : std::string(word + 2);
}

// Appends `text` from column `column` on, broken at blanks before column 80; `at` is the
// column the output is at (past `column`: the text starts on the next line).
void Wrap(std::string &out, const std::string &text, size_t column, size_t at)
{
    constexpr size_t kWidth = 79;
    // Column 30 leaves 49 characters a line; a column too far right still gets 20, at the cost of
    // running past the width.
    const size_t room = kWidth > column + 20 ? kWidth - column : 20;
    if (at >= column) {
        out += '\n';
        at = 0;
    }
    size_t start = 0;
    for (;;) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline;
        do {
            size_t stop = end;
            if (end - start > room) {
                // Searching from start + room lets a line be filled completely when the blank
                // comes right after it. A word longer than the room is cut.
                const size_t blank = text.rfind(' ', start + room);
                stop = blank != std::string::npos && blank > start ? blank : start + room;
            }
            out.append(column - at, ' ');
            out.append(text, start, stop - start);
            out += '\n';
            at = 0;
            start = stop;
            // Blanks at the break are dropped so that the next line begins exactly at the column.
            while (start < end && text[start] == ' ')
                ++start;
        } while (start < end);
        if (newline == std::string::npos)
            break;
        start = newline + 1;
    }
}

// The brackets show how a value is attached: "--name[=VALUE]" needs the equals sign, "--name
// [VALUE]" takes the next word.
std::string Usage(const CommandLineOption &o)
{
    std::string text = "--" + std::string(o.name);
    if (o.arg == OptionArg::Required)
        text += std::string(" ") + o.valueName;
    else if (o.arg == OptionArg::Optional)
        text += std::string("[=") + o.valueName + "]";
    else if (o.arg == OptionArg::OptionalWord)
        text += std::string(" [") + o.valueName + "]";
    return text;
}

} // namespace

bool ParseCommandLine(int argc, char **argv, const std::vector<CommandLineOption> &options,
                      const CommandLineRules &rules, std::string &error)
{
    error.clear();
    auto fail = [&error](const std::string &message) {
        if (error.empty())
            error = message.empty() ? "bad command line" : message;
    };
    std::deque<std::string> joined;
    // The words point into argv and `joined`, so both must last until parsing ends.
    std::vector<char *> words = OurWords(argc, argv, options, rules, joined);
    const int count = static_cast<int>(words.size()) - 1;

    std::string shortOptions = "-:"; // words in order; ':' for a missing value
    std::vector<option> longOptions;
    std::vector<const CommandLineOption *> entries;
    for (const CommandLineOption &o : options) {
        if (!Takes(o, rules.mode))
            continue;
        const int kind = o.arg == OptionArg::None       ? no_argument
                         : o.arg == OptionArg::Required ? required_argument
                                                        : optional_argument;
        // Codes from 256 up cannot collide with option letters. The code is the position in
        // `entries` plus 256, so both vectors must grow together: the third option taken gets 258.
        longOptions.push_back({o.name, kind, nullptr, 256 + static_cast<int>(entries.size())});
        if (o.shortName) {
            shortOptions += o.shortName;
            if (o.arg == OptionArg::Required)
                shortOptions += ':';
        }
        entries.push_back(&o);
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    auto handle = [&](const CommandLineOption &o, const char *value) {
        std::string message;
        if (o.handle && !o.handle(value, message))
            fail(message);
    };
    auto onWord = [&](const std::string &word) {
        std::string message;
        if (!rules.word)
            fail(rules.unknown(word));
        else if (!rules.word(word, message))
            fail(message);
    };

    // A long option must be named in full; a word that only another mode takes says so.
    auto unknownLong = [&](const char *word) {
        const std::string name = LongName(word);
        const unsigned modes = OtherModes(options, name);
        if (modes != 0 && rules.otherMode)
            return rules.otherMode("--" + name, modes);
        return rules.unknown(word);
    };
    // Stops getopt_long from printing its own messages; failures are reported through `error`.
    opterr = 0;
    optind = 0; // starts afresh, whatever an earlier parse left
    for (;;) {
        // Where the word being read starts (getopt_long moves past it and its value).
        const int at = std::max(optind, 1);
        int index = -1;
        // Cleared because the branches below tell failures apart by it, and a value left from an
        // earlier word would mislead them.
        optopt = 0;
        const int c = getopt_long(count, words.data(), shortOptions.c_str(), longOptions.data(), &index);
        if (c == -1)
            break;
        const bool isLong = at < count && std::strncmp(words[at], "--", 2) == 0;
        if (c == 1) {
            onWord(optarg);
        } else if (c == ':') {
            // A code of 256 or more means a long option, named from the word itself; otherwise
            // optopt is the letter.
            fail(rules.needsValue(optopt >= 256 ? "--" + LongName(words[at])
                                                : std::string("-") + char(optopt)));
        } else if (c == '?') {
            // A known long option was given "=value" although it takes none; an unknown name
            // leaves optopt below 256.
            if (optopt >= 256)
                fail("option --" + LongName(words[at]) + " takes no value");
            else if (isLong)
                fail(unknownLong(words[at]));
            else
                fail(rules.unknown(words[at])); // the whole word, not the letter in it
        } else if (c >= 256) {
            const CommandLineOption &o = *entries[static_cast<size_t>(c - 256)];
            // getopt_long also accepts unique beginnings such as "--vers" for "--version", so the
            // written name is compared with the full one.
            if (LongName(words[at]) != o.name)
                fail(unknownLong(words[at])); // an abbreviation
            else
                handle(o, optarg);
        } else {
            for (const CommandLineOption *o : entries)
                if (o->shortName == c) {
                    handle(*o, optarg);
                    break;
                }
        }
    }
    // The words after "--".
    for (int i = optind; i < count; ++i)
        onWord(words[i]);
    // Leaves the global ready for whichever parse comes next.
    optind = 0;
    return error.empty();
}

// Entries without help text are left out, which keeps an option usable but unlisted. `modes` may
// combine several bits.
std::string OptionList(const std::vector<CommandLineOption> &options, unsigned modes, size_t column)
{
    std::string out;
    for (const CommandLineOption &o : options) {
        if (!o.help || !Takes(o, modes))
            continue;
        std::string left = "  ";
        if (o.shortName)
            left += std::string("-") + o.shortName + ", ";
        left += Usage(o);
        // The help text needs at least one blank before it. At column 24, 23 characters leave just
        // that; with 24, the column passed to Wrap is raised to 25, which forces a new line.
        out += left;
        // A long name gets its text on the next line.
        Wrap(out, o.help, column, left.size() + 1 > column ? column + 1 : left.size());
    }
    return out;
}

std::string Synopsis(const std::string &lead, const std::vector<CommandLineOption> &options,
                     unsigned modes, size_t indent, const std::vector<std::string> &leaveOut)
{
    constexpr size_t kWidth = 79;
    std::string out = lead;
    // Counts from the last line break in `lead`: "ab\ncde" has 6 characters and puts the output at
    // column 3.
    size_t at = lead.size() - (lead.rfind('\n') == std::string::npos ? 0 : lead.rfind('\n') + 1);
    for (const CommandLineOption &o : options) {
        if (!o.help || !Takes(o, modes) ||
            std::find(leaveOut.begin(), leaveOut.end(), o.name) != leaveOut.end())
            continue;
        const std::string item = "[" + Usage(o) + "]";
        // The 1 is the separating blank. From column 70 an item of 8 characters just fits and one
        // of 9 moves down; items are not split.
        if (at + 1 + item.size() > kWidth) {
            out += '\n' + std::string(indent, ' ');
            at = indent;
        } else {
            out += ' ';
            ++at;
        }
        out += item;
        at += item.size();
    }
    return out + '\n';
}

std::string VersionLines(const char *program, const char *version)
{
    return std::string(program) + " " + version + "\n" +
           "Licence: GPL-3.0-or-later, the GNU General Public License version 3 or later\n"
           "<https://www.gnu.org/licenses/gpl-3.0.html>. This is free software: you may\n"
           "change and share it. There is NO WARRANTY, to the extent permitted by law.\n";
}
