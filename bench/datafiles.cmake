# SPDX-License-Identifier: GPL-3.0-or-later
# The data-file writers and the CSV reader at the largest sweep, beside numpy's savetxt and
# loadtxt and beside one write() of the same bytes.
if(TARGET traxis_datafiles)
  find_program(TRAXIS_BENCH_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT TRAXIS_BENCH_PYTHON)
    find_program(TRAXIS_BENCH_PYTHON NAMES python3)
  endif()
  traxis_bench(NAME bench_datafiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_datafiles.cpp
    LIBS traxis_datafiles)
  target_compile_definitions(bench_datafiles PRIVATE TRAXIS_DATA_PYTHON="${TRAXIS_BENCH_PYTHON}")
endif()
