# SPDX-License-Identifier: GPL-3.0-or-later
# The acquisition core's work per completed sweep with the simulated driver build, and the
# log file and measurement kernels at the largest sweep.
if(TARGET traxis_startup)
  traxis_bench(NAME bench_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_core.cpp
    LIBS traxis_startup)
  if(TARGET traxisdrv-sim)
    add_dependencies(bench_core traxisdrv-sim)
  endif()
endif()
