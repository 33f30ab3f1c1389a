# SPDX-License-Identifier: GPL-3.0-or-later
# Test helpers shared by every folder of tests/.
#
#   traxis_gtest(NAME <target> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT])
#
# builds a GoogleTest program and registers its tests with CTest. QT gives the program a
# main() that creates a QApplication first and runs it on the offscreen platform.
#
#   traxis_use_comma_locale(<target>)
#
# gives a test program a locale whose decimal separator is a comma (de_DE.UTF-8, built into
# the build tree with localedef, so no system locale need be generated): the definitions
# TRAXIS_COMMA_LOCALE (its name) and TRAXIS_COMMA_LOCPATH (the LOCPATH that finds it). A QT
# program then runs under it as a user's session would: its QApplication is created with
# LC_ALL set to that locale.
#
# Test programs are not part of the default build: the target `tests` builds every target
# defined under tests/ (fuzzers under a fuzz/ folder excepted), so `make test` builds what
# CTest runs and `make run` none of it.
find_package(GTest QUIET)
set(TRAXIS_HAVE_GTEST ${GTest_FOUND})
if(TRAXIS_HAVE_GTEST)
  include(GoogleTest)
endif()

# Every target defined in `dir` and the folders below it, fuzz/ folders left out.
function(traxis_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    get_filename_component(leaf ${sub} NAME)
    if(NOT leaf STREQUAL "fuzz")
      traxis_collect_targets(${sub} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The target `tests`; called once every folder has been added.
function(traxis_add_tests_target)
  set(dir ${PROJECT_SOURCE_DIR}/tests)
  if(TRAXIS_HAVE_GTEST AND "tests" IN_LIST TRAXIS_PARTS)
    add_custom_target(tests)
    traxis_collect_targets(${dir} targets)
    if(targets)
      add_dependencies(tests ${targets})
    endif()
  else()
    add_custom_target(tests
      COMMAND ${CMAKE_COMMAND} -E echo "error: the tests need GoogleTest (libgtest-dev libgmock-dev); install it and run cmake again"
      COMMAND ${CMAKE_COMMAND} -E false
      VERBATIM)
  endif()
endfunction()

function(traxis_gtest)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_gtest_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest Qt6::Widgets Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    TRAXIS_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    TRAXIS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # Widget tests keep their settings (recent files) out of the user's home.
  target_compile_definitions(${T_NAME} PRIVATE
    TRAXIS_TEST_CONFIG_HOME="${CMAKE_BINARY_DIR}/test-home/${T_NAME}")
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

set(TRAXIS_TEST_LOCPATH ${CMAKE_BINARY_DIR}/test-locale)
add_custom_command(OUTPUT ${TRAXIS_TEST_LOCPATH}/de_DE.UTF-8/LC_NUMERIC
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TRAXIS_TEST_LOCPATH}
  # localedef exits with 1 for mere warnings; what counts is the compiled locale.
  COMMAND sh -c "localedef -i de_DE -f UTF-8 \"$1\" || true; test -s \"$1/LC_NUMERIC\"" sh
          ${TRAXIS_TEST_LOCPATH}/de_DE.UTF-8
  COMMENT "Compiling the de_DE.UTF-8 locale for the tests"
  VERBATIM)
add_custom_target(traxis_test_locale DEPENDS ${TRAXIS_TEST_LOCPATH}/de_DE.UTF-8/LC_NUMERIC)

function(traxis_use_comma_locale target)
  add_dependencies(${target} traxis_test_locale)
  target_compile_definitions(${target} PRIVATE TRAXIS_COMMA_LOCALE="de_DE.UTF-8"
    TRAXIS_COMMA_LOCPATH="${TRAXIS_TEST_LOCPATH}")
endfunction()
