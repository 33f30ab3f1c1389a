# SPDX-License-Identifier: GPL-3.0-or-later
# The sound-input build in the running program: capture-to-screen latency in streaming mode,
# against a paced device the benchmark feeds (no sound card needed).
if(TARGET traxis_app AND TARGET traxisdrv-audio)
  traxis_bench(NAME bench_audio SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_audio.cpp
    LIBS traxis_app Threads::Threads)
  add_dependencies(bench_audio traxisdrv-audio)
endif()
