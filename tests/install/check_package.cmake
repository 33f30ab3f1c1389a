# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package and runs lintian on it.
# cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=... -DLINTIAN=... -DFORTIFIED=ON|OFF
#       -P check_package.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}${err}")
endif()
file(GLOB packages ${OUT}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${packages}")
endif()
# -I shows the notes too, where the hardening tags are.
execute_process(COMMAND ${LINTIAN} -I --tag-display-limit 0 ${packages}
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE err)
# lintian tells fortified binaries by the checked calls they make. Only an optimised GCC build
# (the package's) has them to show: clang calls the plain function wherever it proves the call
# safe, and the C library's checked printf needs a builtin only GCC has; sanitizer and debug
# builds go without fortification. Elsewhere that note does not count.
if(NOT FORTIFIED)
  string(REGEX REPLACE "[^\n]*hardening-no-fortify-functions[^\n]*" "" report "${report}")
endif()
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*|hardening-[^\n]*" problems "${report}")
if(problems OR NOT status EQUAL 0)
  message(FATAL_ERROR "lintian (status ${status}):\n${report}${err}")
endif()
file(REMOVE_RECURSE ${OUT})
