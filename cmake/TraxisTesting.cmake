# Test helpers shared by every folder of tests/.
#
#   traxis_gtest(NAME <target> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT])
#
# builds a GoogleTest program and registers its tests with CTest. QT gives the program a
# main() that creates a QApplication first and runs it on the offscreen platform.
find_package(GTest REQUIRED)
include(GoogleTest)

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
