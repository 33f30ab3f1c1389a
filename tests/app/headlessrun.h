// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the headless mode in a child process of the test, with stdout and stderr going to
// files, and collects its exit status and both texts.
#ifndef TRAXIS_TESTS_APP_HEADLESSRUN_H
#define TRAXIS_TESTS_APP_HEADLESSRUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"

namespace headlesstest {

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `traxis ARGS` (the program's name is put in front); stdout to `out`, stderr to `err`.
inline pid_t StartHeadless(std::vector<std::string> args, const std::string &out, const std::string &err)
{
    args.insert(args.begin(), "traxis");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(60); // a run that hangs ends the test instead of blocking it
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            _exit(99);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = RunHeadless(static_cast<int>(args.size()), argv.data());
        std::fflush(nullptr);
        _exit(status);
    }
    return child;
}

// Waits for the run; a run ended by signal N gives 128 + N.
inline Result FinishHeadless(pid_t child, const std::string &out, const std::string &err)
{
    Result r;
    int raw = 0;
    waitpid(child, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

} // namespace headlesstest

#endif
