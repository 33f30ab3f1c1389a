// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines read through getopt_long from one table of options, the same table that gives
// the option list of --help. The program (both modes) and the probe each keep one table; a
// new option is one entry with its handler.
#ifndef TRAXIS_APP_CMDLINE_H
#define TRAXIS_APP_CMDLINE_H

#include <functional>
#include <string>
#include <vector>

enum class OptionArg {
    None,     // --name
    Required, // --name VALUE or --name=VALUE
    Optional, // --name or --name=VALUE (never the next word)
    // --name, --name=VALUE, or --name VALUE when the next word does not begin with '-'.
    OptionalWord,
};

struct CommandLineOption {
    const char *name;      // long name without the two dashes
    char shortName;        // one-letter form (-h), or 0
    OptionArg arg;
    const char *valueName; // the value's name in --help ("FILE"); null without a value
    const char *help;      // the option's text in --help, wrapped there; null: not listed
    unsigned modes;        // the modes that take the option (bit mask)
    // Called for each use in order; `value` is null when the option has none. False with a
    // one-line error.
    std::function<bool(const char *value, std::string &error)> handle;
};

struct CommandLineRules {
    unsigned mode = ~0u; // entries sharing a bit with it are taken
    // One-dash words are the toolkit's (-platform NAME, -reverse), with the word after them
    // unless that starts with '-' or '/'; short options of the table are still ours.
    bool toolkitOptions = false;
    // Called for each word that is not an option, in order; null: every such word is an error.
    std::function<bool(const std::string &word, std::string &error)> word;
    // The errors the parser finds itself; `word` is the word as given.
    std::function<std::string(const std::string &word)> unknown;
    std::function<std::string(const std::string &option)> needsValue; // option: "--name"
    // For an option that only another mode takes; null: reported as unknown.
    std::function<std::string(const std::string &option, unsigned modes)> otherMode;
};

// Reads argv[1..argc-1] in order, calling the handlers. A long option must be named in full,
// so that a new option never changes what an existing command line means. Every word is
// looked at even after an error (so that --help anywhere is seen); false with the first error.
bool ParseCommandLine(int argc, char **argv, const std::vector<CommandLineOption> &options,
                      const CommandLineRules &rules, std::string &error);

// The option list of --help for the entries of `modes` that have a text: "  -h, --name VALUE"
// and the text from `column` on, wrapped before column 80.
std::string OptionList(const std::vector<CommandLineOption> &options, unsigned modes,
                       size_t column);

// "[--name VALUE] ..." for the listed entries of `modes` after `lead` ("Usage: prog [/1|/2]"),
// wrapped before column 80 with continuation lines indented to `indent`; the entries named in
// `leaveOut` (--help, or what `lead` already holds) are not repeated.
std::string Synopsis(const std::string &lead, const std::vector<CommandLineOption> &options,
                     unsigned modes, size_t indent, const std::vector<std::string> &leaveOut);

// What --version prints: "PROGRAM VERSION" and the licence, one line each.
std::string VersionLines(const char *program, const char *version);

#endif
