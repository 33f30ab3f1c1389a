# SPDX-License-Identifier: GPL-3.0-or-later
# Driver throughput against the emulated adapter (needs the driver's tests folder).
if(TARGET traxis_emuadapter AND TARGET traxisdrv_adapter_core)
  traxis_bench(NAME bench_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_driver.cpp
    LIBS traxis_emuadapter traxisdrv_adapter_core)
endif()
