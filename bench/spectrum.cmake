# SPDX-License-Identifier: GPL-3.0-or-later
# The spectrum calculator's transform against FFTW (single precision), and the spectrum view's
# work per completed sweep. FFTW is linked into this benchmark only.
find_library(FFTW3F_LIBRARY fftw3f)
find_path(FFTW3_INCLUDE_DIR fftw3.h)
if(TARGET traxis_calcspec AND FFTW3F_LIBRARY AND FFTW3_INCLUDE_DIR)
  traxis_bench(NAME bench_spectrum SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_spectrum.cpp
    ${PROJECT_SOURCE_DIR}/tests/spectrum/core/fft_reference.cpp
    LIBS traxis_calcspec ${FFTW3F_LIBRARY})
  target_include_directories(bench_spectrum PRIVATE ${FFTW3_INCLUDE_DIR})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/spectrum/core/fft_reference.cpp
    DIRECTORY ${CMAKE_CURRENT_LIST_DIR} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()

# The spectrum window's work per completed sweep, on the offscreen platform.
if(TARGET traxis_spectrumview)
  traxis_bench(NAME bench_spectrum_view QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_spectrum_view.cpp
    LIBS traxis_spectrumview Qt6::Widgets)
endif()
