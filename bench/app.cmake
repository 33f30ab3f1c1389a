# SPDX-License-Identifier: GPL-3.0-or-later
# The whole window program as a user starts it: time from process start to the first sweep
# drawn, and the share of one core it takes while free-running after start-up (with one
# scope window, and in the headless mode). Run under a display server
# (for example `xvfb-run -s "-screen 0 1280x1024x24" build/bin/bench_app`).
# The sound-input build's runs capture from a paced device this benchmark feeds.
if(TARGET traxis AND TARGET traxisdrv-sim)
  traxis_bench(NAME bench_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_app.cpp LIBS Threads::Threads)
  add_dependencies(bench_app traxis traxisdrv-sim traxisdrv-audio)
  if(TARGET traxisdrv-sigrok)
    add_dependencies(bench_app traxisdrv-sigrok)
  endif()
endif()
