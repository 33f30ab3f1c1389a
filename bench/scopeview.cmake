# SPDX-License-Identifier: GPL-3.0-or-later
# The scope window's drawing on its offscreen surface: a window reset, incremental updates,
# sweeps and the readout table.
if(TARGET traxis_scopeview)
  traxis_bench(NAME bench_scopeview QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scopeview.cpp
    LIBS traxis_scopeview Qt6::Widgets)
endif()
