# SPDX-License-Identifier: GPL-3.0-or-later
# Remote control: the round trip of *IDN? to the headless program against a minimal echo
# server on the loopback, and the largest sweep the simulated build delivers fetched as WORD.
if(TARGET traxis AND TARGET traxisdrv-sim)
  traxis_bench(NAME bench_remote QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_remote.cpp
    LIBS Threads::Threads)
  add_dependencies(bench_remote traxis traxisdrv-sim)
endif()
