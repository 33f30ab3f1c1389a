// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line in both modes, read through the one option table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/options.h"
#include "app/startup.h"

using ::testing::HasSubstr;

namespace {

// Checks how command lines become ProgramOptions, and how the general parser under them behaves.
// Most tests hand a word list to Parse, which builds an argv, runs ParseProgramOptions for one
// mode and returns result, options and error text together, so accepted and refused lines are
// checked the same way. Port switches stay plain text in the options and become a port number only
// through ScanPortSwitches. The CommandLine test instead gives ParseCommandLine its own table and
// rules, and records the order in which the callbacks run.
struct Parsed {
    bool ok = false;
    ProgramOptions options;
    std::string error;
};

// Takes the words by value because argv needs writable, null-terminated strings that stay alive
// during the call. The program name goes in before any pointer is taken, since inserting later
// could move the strings and leave the pointers dangling.
Parsed Parse(ProgramMode mode, std::vector<std::string> args)
{
    args.insert(args.begin(), "traxis");
    std::vector<char *> argv;
    for (std::string &s : args)
        argv.push_back(s.data());
    // argv ends with a null pointer that argc does not count: for {"--driver", "adapter", "/3"}
    // argc is 4 and the vector holds 5 pointers.
    argv.push_back(nullptr);
    Parsed p;
    p.ok = ParseProgramOptions(static_cast<int>(args.size()), argv.data(), mode, p.options, p.error);
    return p;
}

TEST(ProgramOptions, WindowProgram)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string driver;
        std::string switches;
    };
    // For an accepted line, `switches` is the exact text collected: each switch word in order,
    // followed by one space, so "/1" and "/2" give "/1 /2 ". For a refused line, `driver` and
    // `switches` are not compared and stay empty. The 13 and 14 after --spectrum mark the last
    // accepted value and the first refused one.
    const Case cases[] = {
        {{}, true, "sim", ""},
        {{"--driver", "adapter", "/3"}, true, "adapter", "/3 "},
        {{"--driver=/opt/x.so", "/1", "/2"}, true, "/opt/x.so", "/1 /2 "},
        // The toolkit's options, with their values, are passed over.
        {{"-platform", "offscreen", "/3", "-reverse"}, true, "sim", "/3 "},
        {{"-geometry", "800x600", "--driver", "audio"}, true, "audio", ""},
        // The value of our option is ours even when it looks like a toolkit option.
        {{"--screenshot", "-shot.png"}, true, "sim", ""},
        // Any word starting with "/" is scanned for switches, as ever.
        {{"/9", "/2"}, true, "sim", "/9 /2 "},
        {{"--driver"}, false, "", ""},
        {{"--driver="}, false, "", ""},
        {{"--colour"}, false, "", ""},
        {{"stray"}, false, "", ""},
        {{"--run-for-ms", "soon"}, false, "", ""},
        {{"--spectrum", "13", "--maximised"}, true, "sim", ""},
        {{"--spectrum", "14"}, false, "", ""},
        {{"--spectrum"}, false, "", ""},
        {{"--sweep-rate", "11", "--driver", "audio"}, true, "audio", ""},
        {{"--sweep-rate", "-1"}, false, "", ""},
        {{"--sweeps", "3"}, false, "", ""}, // a headless option
        {{"--maxim"}, false, "", ""},       // abbreviations are not taken
    };
    for (const Case &c : cases) {
        // The trace shows the first word only, and the case without arguments needs its own label
        // because it has no args[0].
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const Parsed p = Parse(kWindowMode, c.args);
        EXPECT_EQ(p.ok, c.ok) << p.error;
        if (p.ok) {
            EXPECT_EQ(p.options.driver, c.driver);
            EXPECT_EQ(p.options.portSwitches, c.switches);
            // The scan result counts from 0, so "/3 " gives 2. The other accepted rows give 1 by
            // different routes: "/1 /2 " and "/9 /2 " end in a valid /2, while an empty text falls
            // back to the 1 passed as default.
            EXPECT_EQ(ScanPortSwitches(p.options.portSwitches, 1), c.switches == "/3 " ? 2 : 1);
        } else {
            // A refusal has to explain itself in a single line, so an empty message fails the test
            // as much as one with a line break in it.
            EXPECT_FALSE(p.error.empty());
            EXPECT_EQ(p.error.find('\n'), std::string::npos);
        }
    }
    const Parsed measured = Parse(kWindowMode, {"--screenshot", "a.png", "--run-for-ms", "250",
                                                "--quit-after-first-sweep"});
    ASSERT_TRUE(measured.ok) << measured.error;
    EXPECT_EQ(measured.options.screenshotPath, "a.png");
    EXPECT_EQ(measured.options.runForMs, 250);
    EXPECT_TRUE(measured.options.quitAfterFirstSweep);
}

TEST(ProgramOptions, HeadlessMode)
{
    // Mixes both ways of giving a value, "--sweeps=4" and "--timeout 2.5", with a file name that
    // begins with a dash and a picture suffix in capitals. The switches /1 and /3 stand far apart
    // among the options, yet both reach portSwitches in order, so the later /3 decides and the
    // scan gives 2.
    const Parsed all = Parse(kHeadlessMode, {"--headless", "/1", "--config", "-odd.cfg", "--sweeps=4",
                                             "--timeout", "2.5", "--log", "run", "--measure",
                                             "--picture", "p.SVG", "--save-config=s.cfg", "/3"});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(all.options.configFile, "-odd.cfg");
    EXPECT_EQ(all.options.sweeps, 4);
    // 2.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(all.options.timeoutSeconds, 2.5);
    EXPECT_EQ(all.options.logBase, "run");
    EXPECT_TRUE(all.options.measure);
    EXPECT_EQ(all.options.picturePath, "p.SVG");
    EXPECT_EQ(all.options.saveConfigFile, "s.cfg");
    EXPECT_EQ(ScanPortSwitches(all.options.portSwitches, 1), 2);

    // Each refused with a line that names what is wrong.
    const struct {
        std::vector<std::string> args;
        // Text that must appear somewhere in the error. Words refused for themselves are expected
        // in double quotes, as the user typed them; a known option with a wrong or absent value is
        // expected by its name.
        const char *mentions;
    } bad[] = {
        {{"--headless", "/tmp/my.cfg"}, "\"/tmp/my.cfg\""}, // a forgotten --config
        {{"--headless", "/4"}, "\"/4\""},
        {{"--headless", "my.cfg"}, "\"my.cfg\""},
        {{"--headless", "-platform", "offscreen"}, "\"-platform\""},
        {{"--headless", "--sweeps", "0"}, "--sweeps"},
        {{"--headless", "--sweep", "3"}, "\"--sweep\""},
        {{"--headless", "--measure=yes"}, "--measure takes no value"},
        {{"--headless", "--timeout", "nan"}, "--timeout"},
        {{"--headless", "--picture", "shot.bmp"}, "shot.bmp"},
        {{"--headless", "--log"}, "option --log needs a value"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot is not taken with --headless"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.mentions);
        const Parsed p = Parse(kHeadlessMode, c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_THAT(p.error, HasSubstr(c.mentions));
        // A refused line must not pass for a request for help or the version, so `info` has to
        // keep None.
        EXPECT_EQ(p.options.info, InfoRequest::None);
    }
}

TEST(ProgramOptions, HelpAndVersionAreSeenAnywhere)
{
    for (ProgramMode mode : {kWindowMode, kHeadlessMode}) {
        // Only `info` is compared, not `ok`: the request must be noticed although an unknown
        // option comes before it. The --version line below has the trouble after it, a --sweeps
        // without its value.
        EXPECT_EQ(Parse(mode, {"--headless", "--frobnicate", "--help"}).options.info, InfoRequest::Help);
        EXPECT_EQ(Parse(mode, {"-h"}).options.info, InfoRequest::Help);
        EXPECT_EQ(Parse(mode, {"--version", "--sweeps"}).options.info, InfoRequest::Version);
    }
    // A value is not an option.
    EXPECT_EQ(Parse(kHeadlessMode, {"--config", "--help"}).options.info, InfoRequest::None);
}

// The table gives the option list: every listed option once, every line within 80 columns.
TEST(ProgramOptions, UsageListsTheTableWithinEightyColumns)
{
    const std::string usage = UsageText();
    // Each entry is matched together with its placeholder, so renaming FILE or SECONDS in the
    // option table has to be followed here.
    for (const char *option : {"--driver WHICH", "--config FILE", "--sweeps N", "--timeout SECONDS",
                               "--picture FILE", "-h, --help", "--version", "[--log BASENAME]"})
        EXPECT_THAT(usage, HasSubstr(option));
    EXPECT_EQ(usage.find("--screenshot"), std::string::npos); // not offered to users
    size_t start = 0;
    // `end - start` leaves out the newline, so a line may hold up to 79 characters. Each round
    // starts one past the newline just found; an empty line gives 0 and passes.
    for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

// The parser with a table of its own: optional values, the words after "--", and a second
// parse that starts afresh.
TEST(CommandLine, OptionalValuesAndEndOfOptions)
{
    // Declared before the table and the rules because their callbacks hold a reference to it. The
    // order of its entries is the order in which the parser called them.
    std::vector<std::string> seen;
    // `port` may come with or without a value and gets a null pointer when there is none, which
    // the callback records as "(none)". `quiet` takes no value. The callbacks return true to let
    // the parse go on.
    const std::vector<CommandLineOption> table = {
        {"port", 'p', OptionArg::Optional, "PORT", "serve", 1,
         [&seen](const char *value, std::string &) {
             seen.push_back(std::string("port=") + (value ? value : "(none)"));
             return true;
         }},
        {"quiet", 'q', OptionArg::None, nullptr, "say less", 1,
         [&seen](const char *, std::string &) {
             seen.push_back("quiet");
             return true;
         }},
    };
    // The rules supply the message texts and receive the words that are not options, so the
    // parser's behaviour is seen here without the program's own wording.
    CommandLineRules rules;
    rules.unknown = [](const std::string &w) { return "unknown " + w; };
    rules.needsValue = [](const std::string &o) { return o + " needs a value"; };
    rules.word = [&seen](const std::string &w, std::string &) {
        seen.push_back("word " + w);
        return true;
    };
    auto run = [&](std::vector<std::string> args, std::string &error) {
        args.insert(args.begin(), "prog");
        std::vector<char *> argv;
        for (std::string &s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // Cleared before each parse, so `seen` describes the latest run alone.
        seen.clear();
        return ParseCommandLine(static_cast<int>(args.size()), argv.data(), table, rules, error);
    };
    std::string error;
    // An optional value counts only when joined with "=": "--port x" yields port without a value
    // and then the word x, while "--port=5025" carries its value. "--" is not reported itself, and
    // after it "--quiet" and "-p" arrive as plain words.
    ASSERT_TRUE(run({"--port", "x", "--port=5025", "-q", "--", "--quiet", "-p"}, error)) << error;
    EXPECT_EQ(seen, (std::vector<std::string>{"port=(none)", "word x", "port=5025", "quiet",
                                              "word --quiet", "word -p"}));
    // q is a known letter and z is not; the message quotes the whole word "-qz", not the one
    // letter.
    EXPECT_FALSE(run({"-qz"}, error));
    EXPECT_EQ(error, "unknown -qz");
    ASSERT_TRUE(run({"-q"}, error)) << error;
    // The first run ended in words only, after "--". Here -q must again be read as an option, so
    // neither that state nor the failed parse may carry over.
    EXPECT_EQ(seen, std::vector<std::string>{"quiet"});
}

} // namespace

namespace {

// --scpi takes its endpoint as its value, the next word or nothing; alone or before an option
// it is the loopback's port 5025.
TEST(ProgramOptions, RemoteControlEndpoint)
{
    struct Case {
        ProgramMode mode;
        std::vector<std::string> args;
        bool ok;
        std::string address;
        uint16_t port;
    };
    // A lone number replaces the port and keeps the loopback address; "address:port" replaces
    // both. Brackets around an IPv6 address are removed, so "[::1]:5025" gives "::1". Port 0 is
    // accepted and 65536, one above the 16-bit range, is refused. An empty address before the
    // colon is an error, but an entirely empty value, "--scpi=", means the defaults.
    const Case cases[] = {
        {kWindowMode, {"--scpi"}, true, "127.0.0.1", 5025},
        {kWindowMode, {"--scpi", "--driver", "sim"}, true, "127.0.0.1", 5025},
        {kHeadlessMode, {"--headless", "--scpi", "6000"}, true, "127.0.0.1", 6000},
        {kHeadlessMode, {"--headless", "--scpi", "0.0.0.0:7000", "--sweeps", "2"}, true, "0.0.0.0", 7000},
        {kHeadlessMode, {"--headless", "--scpi=localhost:0"}, true, "localhost", 0},
        {kWindowMode, {"--scpi", "[::1]:5025"}, true, "::1", 5025},
        {kWindowMode, {"--scpi", "host:65536"}, false, "", 0},
        {kWindowMode, {"--scpi", ":5025"}, false, "", 0},
        {kWindowMode, {"--scpi", "[::1]5025"}, false, "", 0},
        {kHeadlessMode, {"--headless", "--scpi", "port"}, false, "", 0},
        {kHeadlessMode, {"--headless", "--scpi="}, true, "127.0.0.1", 5025},
    };
    for (const Case &c : cases) {
        // back() needs at least one word, which every row has. The last word is the telling one in
        // most rows.
        SCOPED_TRACE(c.args.back());
        const Parsed p = Parse(c.mode, c.args);
        EXPECT_EQ(p.ok, c.ok) << p.error;
        // Branches on the expected result, so a line wrongly accepted still has its error text
        // checked.
        if (c.ok) {
            EXPECT_TRUE(p.options.scpi);
            EXPECT_EQ(p.options.scpiAddress, c.address);
            EXPECT_EQ(p.options.scpiPort, c.port);
        } else {
            EXPECT_THAT(p.error, HasSubstr("--scpi"));
        }
    }
    EXPECT_FALSE(Parse(kWindowMode, {}).options.scpi);
}

} // namespace
