# SPDX-License-Identifier: GPL-3.0-or-later
# Driver throughput against the emulated adapter (needs the driver's tests folder).
if(TARGET traxis_emuadapter AND TARGET traxisdrv_adapter_core)
  traxis_bench(NAME bench_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_driver.cpp
    LIBS traxis_emuadapter traxisdrv_adapter_core)
endif()
# The capture pipeline on a paced stream of two 8-bit channels at 24 MS/s.
if(TARGET traxisdrv_audio_core)
  traxis_bench(NAME bench_driver_pipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_driver_pipeline.cpp
    LIBS traxisdrv_audio_core)
endif()
