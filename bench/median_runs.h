// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks run plainly (as `make bench` runs them) report medians of repeated runs.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

// The command's arguments, with five repetitions reported as their median and mean only
// unless repetitions are asked for; with `alternate`, the benchmarks' runs are interleaved
// and each lasts at least 0.1 s. The list ends with a null pointer, as argv does.
inline std::vector<char *> withMedianRuns(int argc, char **argv, bool alternate)
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    std::vector<char *> args(argv, argv + argc);
    const bool asked = std::any_of(argv + 1, argv + argc, [](const char *a) {
        return std::string_view(a).starts_with("--benchmark_repetitions");
    });
    if (!asked) {
        args.insert(args.begin() + 1, {repetitions, aggregates});
        if (alternate) {
            args.insert(args.begin() + 3, {interleaving, minTime});
        }
    }
    args.push_back(nullptr);
    return args;
}
