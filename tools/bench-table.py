#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the main figures of a `make bench` run as one table, each with the command that
measures it, from the JSON files the benchmarks wrote (--benchmark_out).

    tools/bench-table.py BUILD_DIR

A benchmark that was not run, or failed, shows a dash.
"""
import json
import os
import sys


def load(path):
    """Benchmark name -> its entry (the median where there are repetitions)."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    found = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b.get("name", ""))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "aggregate" or name not in found:
            found[name] = b
    return found


def time_in(entry, unit):
    if not entry:
        return None
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    t = entry.get("real_time")
    if t is None or entry.get("time_unit") not in scale:
        return None
    return t * scale[entry["time_unit"]] / scale[unit]


def show(values, fmt):
    return " / ".join("-" if v is None else fmt % v for v in values)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    spectrum = load(os.path.join(build, "bench_spectrum.json"))
    view = load(os.path.join(build, "bench_spectrum_view.json"))
    app = load(os.path.join(build, "bench_app.json"))
    bin_dir = os.path.join(build, "bin")
    xvfb = 'xvfb-run -a -s "-screen 0 1280x1024x24" '

    ratios = []
    for e in range(8, 14):
        ours = time_in(spectrum.get("BM_Transform/%d" % e), "ns")
        fftw = time_in(spectrum.get("BM_Fftw/%d" % e), "ns")
        ratios.append(ours / fftw if ours and fftw else None)
    known = [r for r in ratios if r is not None]
    sweep = [time_in(view.get("BM_SweepComplete/%d/0" % axis), "us") for axis in (0, 1)]

    def share(windows):
        for name, entry in app.items():
            if name.startswith("BM_FreeRunningProcessorShare/windows:%d/" % windows):
                return entry.get("cpu_percent_of_one_core")
        return None

    start = None
    for name, entry in app.items():
        if name.startswith("BM_StartToFirstSweepDrawn"):
            start = time_in(entry, "ms")

    rows = [
        ("transform / FFTW: N = 8192 / the largest ratio of N = 256 ... 8192",
         show([ratios[-1], max(known) if known else None], "%.2fx"),
         os.path.join(bin_dir, "bench_spectrum")),
        ("spectrum window's work per completed sweep, N = 8192, linear / log axis",
         show(sweep, "%.0f us"),
         os.path.join(bin_dir, "bench_spectrum_view") + " --benchmark_filter='BM_SweepComplete/./0$'"),
        ("processor share free-running: one scope window / + spectrum window 8192 / both maximised",
         show([share(1), share(2), share(3)], "%.2f %%"),
         xvfb + os.path.join(bin_dir, "bench_app") + " --benchmark_filter=FreeRunningProcessorShare"),
        ("process start to first sweep drawn (and the orderly end)",
         show([start], "%.0f ms"),
         xvfb + os.path.join(bin_dir, "bench_app") + " --benchmark_filter=StartToFirstSweepDrawn"),
    ]
    width = max(len(r[0]) for r in rows)
    value_width = max(len(r[1]) for r in rows)
    print()
    print("%-*s  %-*s  %s" % (width, "figure", value_width, "now", "command"))
    for figure, value, command in rows:
        print("%-*s  %-*s  %s" % (width, figure, value_width, value, command))
    return 0


if __name__ == "__main__":
    sys.exit(main())
