// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "app/cmdline.h"
#include "app/startup.h"
#include "files/datafiles.h"
#include "files/textio.h"
#include "remote/scpiserver.h"

#ifndef TRAXIS_VERSION
#define TRAXIS_VERSION "unknown"
#endif

namespace {

// Both mode bits together: on a table entry it means the option is taken in either mode, and
// UsageText passes it to OptionList to ask for the options of both.
constexpr unsigned kBothModes = kWindowMode | kHeadlessMode;
// Longest --timeout taken: far beyond any run, and safe to add to the clock.
constexpr double kMaxTimeoutSeconds = 1e9;
// Where the texts of the option list start.
constexpr size_t kHelpColumn = 22;

// A whole number in lo..hi, all of `text`.
bool ParseWhole(const char *text, long lo, long hi, long &value)
{
    // std::from_chars works on a range, not on a terminated string, so the end is found first.
    const char *end = text + std::strlen(text);
    long v = 0;
    const auto r = std::from_chars(text, end, v);
    // A number followed by anything else stops short of `end`, so "12x" is refused, as are an
    // empty text and one too large for a long. std::from_chars also takes no leading blank and no
    // plus sign.
    if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi)
        return false;
    // Written only once every test has passed, so a refused text leaves the caller's default:
    // after "--sweeps 0", `sweeps` is still 1.
    value = v;
    return true;
}

// The value of a window-program option, which may not be empty.
bool NonEmpty(const char *name, const char *value, std::string &error)
{
    // `value` is read without a null test, so this is for options whose argument is required;
    // --scpi, whose word is optional, checks for null itself.
    if (*value != '\0')
        return true;
    error = std::string("option --") + name + " needs a value";
    return false;
}

// A whole number in lo..hi as the value of the window program's option `name`.
bool WindowNumber(const char *name, const char *value, long lo, long hi, const char *what, long &out,
                  std::string &error)
{
    // The empty value is caught before ParseWhole so that it gets the plain "needs a value"
    // message, not one that ends in "not" and nothing.
    if (!NonEmpty(name, value, error))
        return false;
    if (ParseWhole(value, lo, hi, out))
        return true;
    error = std::string("option --") + name + " needs " + what + ", not " + value;
    return false;
}

// A picture is asked for by the suffix of its file name.
bool CheckPictureName(const std::string &path, std::string &error)
{
    // The last dot counts only when it comes after the last slash. In "out.d/pic" the dot is at 3
    // and the slash at 5, so the suffix is empty and the name is refused; "plots/a.PNG" gives
    // "PNG".
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    std::string suffix = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                             ? std::string()
                             : path.substr(dot + 1);
    // Lower case lets .PNG pass as .png. The cast to unsigned char is needed because std::tolower
    // is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char &c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix != "png" && suffix != "svg" && suffix != "pdf") {
        error = "--picture needs a file name ending in .png, .svg or .pdf, not \"" + path + "\"";
        return false;
    }
    return true;
}

using Handler = std::function<bool(const char *value, std::string &error)>;

// Sets a string option.
Handler Store(std::string &into)
{
    // The handler keeps a reference, not a copy, so the string it was made for must outlive the
    // table that holds it.
    return [&into](const char *value, std::string &) {
        into = value;
        return true;
    };
}

// Sets a switch.
Handler Set(bool &flag)
{
    // The value is ignored since a switch has none, and giving the switch twice changes nothing.
    // The flag is held by reference, as in Store.
    return [&flag](const char *, std::string &) {
        flag = true;
        return true;
    };
}

// The options of both modes. An option is one entry here; its handler checks the value and
// stores it in `o`. Entries without a text are measurement aids, not listed in --help.
std::vector<CommandLineOption> OptionTable(ProgramOptions &o)
{
    using A = OptionArg;
    // The handlers refer to `o` itself, so the table must not outlive it, and running a handler
    // changes the options at once. Each entry gives the name, the one-letter form (0 for none),
    // the kind of argument, its name in the help, the help text, the modes and the handler.
    return {
        {"driver", 0, A::Required, "WHICH",
         "driver build: sim (simulated adapter, default), adapter, audio (the sound card's input), "
         "sigrok (an oscilloscope through libsigrok), or the path of a driver library",
         kBothModes,
         [&o](const char *value, std::string &error) {
             // Stored before the check: an empty value replaces "sim" but the handler then returns
             // false, so the options are of use only when parsing succeeded.
             o.driver = value;
             return NonEmpty("driver", value, error);
         }},
        {"headless", 0, A::None, nullptr, "run without windows", kHeadlessMode, nullptr},
        {"config", 0, A::Required, "FILE", "load a configuration file after start-up", kHeadlessMode,
         Store(o.configFile)},
        {"save-config", 0, A::Required, "FILE",
         "write the settings in force after start-up and --config", kHeadlessMode,
         Store(o.saveConfigFile)},
        {"sweeps", 0, A::Required, "N", "stop after N completed sweeps (default 1)", kHeadlessMode,
         [&o](const char *value, std::string &error) {
             // ParseWhole writes straight into the option, which is possible here because `sweeps`
             // is a long and stays untouched on failure.
             if (ParseWhole(value, 1, std::numeric_limits<long>::max(), o.sweeps))
                 return true;
             error = "--sweeps needs a whole number of at least 1, not \"" + std::string(value) + "\"";
             return false;
         }},
        {"timeout", 0, A::Required, "SECONDS",
         "give up when the N sweeps have not completed within SECONDS (exit status 3); files "
         "already written stay complete",
         kHeadlessMode,
         [&o](const char *value, std::string &error) {
             const char *end = value + std::strlen(value);
             const auto r = std::from_chars(value, end, o.timeoutSeconds);
             // The bounds are written as conditions to be met, so that "nan", which
             // std::from_chars reads as a number, fails the comparisons; "inf" fails the upper
             // bound. The number is already in the option by now, so "5x" leaves 5 there although
             // it is refused.
             if (r.ec == std::errc() && r.ptr == end && o.timeoutSeconds > 0 &&
                 o.timeoutSeconds <= kMaxTimeoutSeconds)
                 return true;
             error = "--timeout needs a number of seconds above 0 and at most 1000000000, not " +
                     QuotedBytes(value);
             return false;
         }},
        {"log", 0, A::Required, "BASENAME", "write one log file per sweep, named in series from BASENAME",
         kHeadlessMode, Store(o.logBase)},
        {"measure", 0, A::None, nullptr, "print the measurements of each sweep as CSV on stdout",
         kHeadlessMode, Set(o.measure)},
        {"picture", 0, A::Required, "FILE",
         "after the last sweep, write the scope view as a picture: PNG, SVG or PDF by the file "
         "name's suffix",
         kHeadlessMode,
         [&o](const char *value, std::string &error) {
             o.picturePath = value;
             return CheckPictureName(o.picturePath, error);
         }},
        {"open", 0, A::Required, "FILE",
         "open FILE (a log file, .csv, .wav, .npy or .sr) as a recorded document instead of "
         "taking sweeps: --measure, --export and --picture then work on its sweeps",
         kHeadlessMode, Store(o.openFile)},
        {"export", 0, A::Required, "BASE.EXT",
         "write each sweep to BASE00000.EXT, BASE00001.EXT, ... in the format the extension names "
         "(.csv, .npy, .sr, .wav); once per format",
         kHeadlessMode,
         [&o](const char *value, std::string &error) {
             DataFormat format, other;
             // The format is worked out from the name before anything is stored, so `exportBases`
             // holds only names whose format is known.
             if (!DataFormatOf(value, format)) {
                 error = "--export needs a file name ending in one of " + KnownDataExtensions() + ", not " +
                         QuotedBytes(value);
                 return false;
             }
             // Only names are kept, so the format of each earlier one is worked out again for the
             // comparison. "a.csv" followed by "a.npy" is taken; "a.csv" followed by "b.csv" is
             // refused, with both names in the message.
             for (const std::string &base : o.exportBases)
                 if (DataFormatOf(base, other) && other == format) {
                     error = "--export is given twice for one format: " + QuotedBytes(base) + " and " +
                             QuotedBytes(value);
                     return false;
                 }
             o.exportBases.emplace_back(value);
             return true;
         }},
        {"scpi", 0, A::OptionalWord, "[ADDRESS:]PORT",
         "serve remote control (SCPI over TCP) on PORT of ADDRESS; alone: 127.0.0.1:5025. There "
         "is no authentication. With --headless the run goes on until SIGINT, SIGTERM, --timeout "
         "or :SYSTem:EXIT (exit status 0)",
         kBothModes,
         [&o](const char *value, std::string &error) {
             // The word after --scpi is optional and `value` is null without it; std::string
             // cannot be built from null, hence the empty text in its place.
             o.scpi = true;
             return ParseScpiEndpoint(value ? value : "", o.scpiAddress, o.scpiPort, error);
         }},
        {"quit-after-first-sweep", 0, A::None, nullptr, nullptr, kWindowMode, Set(o.quitAfterFirstSweep)},
        {"run-for-ms", 0, A::Required, "N", nullptr, kWindowMode,
         [&o](const char *value, std::string &error) {
             // 0 is a valid time here, distinct from the default of -1 that stands for an option
             // not given.
             return WindowNumber("run-for-ms", value, 0, std::numeric_limits<long>::max(),
                                 "a number of milliseconds", o.runForMs, error);
         }},
        {"spectrum", 0, A::Required, "N",
         "spectrum of 2^N points (N 8 to 13): the window program opens a spectrum window; "
         "--measure and --stats also give its distortion and noise figures",
         kBothModes,
         [&o](const char *value, std::string &error) {
             // Read into a long because the field is an int; the range makes the cast below
             // lossless. An exponent of 10 means 1024 points, and since 8 is the least taken, 0
             // stays free to mean no spectrum.
             long e = 0;
             if (!WindowNumber("spectrum", value, 8, 13, "an exponent of the points from 8 to 13", e,
                               error))
                 return false;
             o.spectrumExponent = static_cast<int>(e);
             return true;
         }},
        {"no-auto", 0, A::None, nullptr,
         "with a trigger mode set, wait for the trigger however long it takes (no Auto)",
         kHeadlessMode, Set(o.noAuto)},
        {"stats", 0, A::None, nullptr,
         "after the last sweep, print the statistics of every figure over the sweeps as CSV on "
         "stdout",
         kHeadlessMode, Set(o.stats)},
        {"maximised", 0, A::None, nullptr, nullptr, kWindowMode, Set(o.maximised)},
        {"sweep-rate", 0, A::Required, "I", nullptr, kWindowMode,
         [&o](const char *value, std::string &error) {
             // Index 0 is valid, so an option not given is told by the default of -1. The upper
             // bound keeps the cast to int lossless.
             long r = 0;
             if (!WindowNumber("sweep-rate", value, 0, 32767, "a sweep-rate index", r, error))
                 return false;
             o.sweepRate = static_cast<int>(r);
             return true;
         }},
        {"screenshot", 0, A::Required, "PATH", nullptr, kWindowMode,
         [&o](const char *value, std::string &error) {
             o.screenshotPath = value;
             return NonEmpty("screenshot", value, error);
         }},
        {"help", 'h', A::None, nullptr, "show this text and exit", kBothModes,
         [&o](const char *, std::string &) {
             // Set without a condition, so that --help replaces an earlier --version.
             o.info = InfoRequest::Help;
             return true;
         }},
        {"version", 0, A::None, nullptr, "show the version and the licence and exit", kBothModes,
         [&o](const char *, std::string &) {
             // Gives way to a --help already seen. With the line above for help, the two options
             // given together print the help in either order.
             if (o.info == InfoRequest::None)
                 o.info = InfoRequest::Version;
             return true;
         }},
    };
}

// Whole words only: "/4" and "/1x" are no port switches. Only the headless rules ask this; the
// window program takes any word that starts with "/".
bool IsPortSwitch(const std::string &word)
{
    return word == "/1" || word == "/2" || word == "/3";
}

} // namespace

// A plain scan of the words that needs neither the table nor a mode, so it can be used to choose
// the `mode` that ParseProgramOptions must be given. The --headless entry in the table has no
// handler and stores nothing.
bool WantsHeadless(int argc, char **argv)
{
    // Starts at 1 to pass over the program's name and stops at "--", so a --headless after that
    // does not count.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            return true;
    return false;
}

// Binds the option table to `options`, fills in the rules that differ between the modes, namely
// what to do with loose words and how errors are worded, and leaves the walk over the arguments to
// ParseCommandLine. Values are stored as they are met, so after a false return `options` may be
// partly filled.
bool ParseProgramOptions(int argc, char **argv, ProgramMode mode, ProgramOptions &options,
                         std::string &error)
{
    const std::vector<CommandLineOption> table = OptionTable(options);
    CommandLineRules rules;
    rules.mode = mode;
    rules.needsValue = [](const std::string &option) { return "option " + option + " needs a value"; };
    if (mode == kWindowMode) {
        rules.toolkitOptions = true;
        rules.unknown = [](const std::string &word) { return "unknown option " + word + " (see --help)"; };
        // Holds `rules` by reference to reuse its `unknown` message, so `unknown` must be set
        // before parsing starts and `rules` must live until it ends. The empty word is tested
        // before its first character is looked at.
        rules.word = [&options, &rules](const std::string &word, std::string &message) {
            if (word.empty() || word[0] != '/') {
                message = rules.unknown(word);
                return false;
            }
            // The switches are collected in one string in the order given: "/1 /2" becomes "/1 /2
            // ", with a blank after the last as well.
            options.portSwitches += word + ' ';
            return true;
        };
        // With just two modes, an option refused here belongs to the other one, so the mode bits
        // passed in are not needed for the message.
        rules.otherMode = [](const std::string &option, unsigned) {
            return "option " + option + " is taken only with --headless";
        };
    } else {
        rules.unknown = [](const std::string &word) {
            return "unknown option \"" + word + "\" (see --help)";
        };
        // A word that looks like a switch but is none is most likely a file that lost its
        // option: running on without it would quietly ignore what was asked for.
        rules.word = [&options, &rules](const std::string &word, std::string &message) {
            if (IsPortSwitch(word)) {
                options.portSwitches += word + ' ';
                return true;
            }
            // A word such as "/home/a.cfg" gets the hint about port switches and file options,
            // while "a.cfg" or an empty word gets the general message.
            message = !word.empty() && word[0] == '/'
                          ? "unknown port switch \"" + word +
                                "\": the switches are /1, /2 and /3 (a file goes after its "
                                "option, such as --config FILE)"
                          : rules.unknown(word);
            return false;
        };
        rules.otherMode = [](const std::string &option, unsigned) {
            return "option " + option + " is not taken with --headless";
        };
    }
    return ParseCommandLine(argc, argv, table, rules, error);
}

std::string UsageText()
{
    // The handlers need some object to refer to, but the help only reads the names and texts of
    // the table, so this one is never filled.
    ProgramOptions unused;
    const std::vector<CommandLineOption> table = OptionTable(unused);
    const std::vector<std::string> shown{"headless", "help", "version"};
    return Synopsis("Usage: traxis [/1|/2|/3]", table, kWindowMode, 14, shown) +
           Synopsis("       traxis --headless [/1|/2|/3]", table, kHeadlessMode, 14, shown) +
           "\n"
           "A two-channel storage scope and spectrum analyser for an acquisition adapter\n"
           "on a parallel port.\n"
           "\n"
           "  /1 /2 /3            first, second (default) or third printer port\n" +
           OptionList(table, kBothModes, kHelpColumn) +
           "\n"
           "Exit status of --headless: 0 when the sweeps completed; 1 after an error (a\n"
           "file or standard output that could not be written, a bad configuration file);\n"
           "2 for a bad command line; 3 when --timeout ran out; 128 + N when signal N\n"
           "(SIGINT, SIGTERM, SIGHUP) stopped the run before the sweeps completed. Without\n"
           "an adapter (the driver reports hardware type -1) both modes say so on stderr\n"
           "and go on.\n";
}

std::string ProgramVersion() { return TRAXIS_VERSION; }

std::string VersionText()
{
    return VersionLines("traxis", TRAXIS_VERSION);
}

int PrintInfo(InfoRequest info)
{
    // Everything but Help prints the version, None included, so callers test for None first, as
    // ReadCommandLine does.
    const std::string text = info == InfoRequest::Help ? UsageText() : VersionText();
    std::fputs(text.c_str(), stdout);
    // Output is buffered, so a full disk or a closed pipe may show only when it is flushed.
    // std::ferror adds a failure that happened earlier, during std::fputs, which a later flush
    // need not report.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    PrintErrorLine(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 1;
}

int ReadCommandLine(int argc, char **argv, ProgramMode mode, ProgramOptions &options)
{
    std::string error;
    const bool parsed = ParseProgramOptions(argc, argv, mode, options, error);
    // Tested before `parsed`, so a request for help or the version wins over a bad word elsewhere
    // on the line: the error is dropped and the status is that of PrintInfo, 0 or 1.
    if (options.info != InfoRequest::None)
        return PrintInfo(options.info);
    // -1 cannot be mistaken for an exit status, as those returned here are 0, 1 and 2.
    if (parsed)
        return -1;
    PrintErrorLine(error);
    return 2;
}
