// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line, both modes: one table of options (app/options.cpp) that the
// parser reads and --help lists.
#ifndef TRAXIS_APP_OPTIONS_H
#define TRAXIS_APP_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

// The modes an option is taken in (bits of CommandLineOption::modes).
enum ProgramMode : unsigned {
    kWindowMode = 1,
    kHeadlessMode = 2,
};

enum class InfoRequest { None, Help, Version };

struct ProgramOptions {
    InfoRequest info = InfoRequest::None; // --help or --version: print it and do nothing else

    // Both modes.
    std::string driver = "sim";
    std::string portSwitches; // the port switches (/1 /2 /3), in order, each followed by a blank

    // The window program; options used by measurements that are not offered to users.
    bool quitAfterFirstSweep = false; // --quit-after-first-sweep
    long runForMs = -1;               // --run-for-ms N: quit after N ms
    std::string screenshotPath;       // --screenshot PATH: save the window after the first sweep
    int spectrumExponent = 0;         // --spectrum N: 2^N points (8..13); 0: none
    bool maximised = false;           // --maximised: the main window and its windows maximised
    int sweepRate = -1;               // --sweep-rate I: the live document at sweep-rate index I

    // The headless mode.
    std::string configFile;     // --config FILE
    std::string saveConfigFile; // --save-config FILE
    std::string logBase;        // --log BASENAME
    std::string picturePath;    // --picture FILE
    long sweeps = 1;            // --sweeps N
    double timeoutSeconds = 0;  // --timeout SECONDS; 0: no limit
    bool measure = false;       // --measure
    std::string openFile;       // --open FILE: a recorded document instead of sweeps
    std::vector<std::string> exportBases; // --export BASE.EXT, at most one per format
    bool stats = false;         // --stats
    bool noAuto = false;        // --no-auto

    // Both modes: --scpi [ADDRESS:]PORT, remote control over TCP.
    bool scpi = false;
    std::string scpiAddress;
    uint16_t scpiPort = 0;
};

// True when the arguments ask for the headless mode (--headless).
bool WantsHeadless(int argc, char **argv);

// Reads the command line of `mode` into `options`; false with a one-line error for an unknown
// word or a missing or bad value. In the window program the toolkit's one-dash options are
// passed over and every word starting with "/" is a port switch; in the headless mode only
// /1, /2 and /3 are. --help and --version are seen even after an error (`options.info`).
bool ParseProgramOptions(int argc, char **argv, ProgramMode mode, ProgramOptions &options,
                         std::string &error);

// The text of --help (both modes) and of --version.
std::string UsageText();
std::string VersionText();
// The version alone ("1.2").
std::string ProgramVersion();

// Prints the text `info` asks for on stdout: the exit status (1 when stdout cannot take it).
int PrintInfo(InfoRequest info);

// ParseProgramOptions, then what ends the program at once: -1 to go on, or the exit status
// after --help or --version was printed (0) or the error was (2).
int ReadCommandLine(int argc, char **argv, ProgramMode mode, ProgramOptions &options);

#endif
