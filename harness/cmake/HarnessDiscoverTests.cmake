# harness_discover_tests(<target> [TEST_PREFIX prefix] [EXTRA_ARGS args...]
#                        [PROPERTIES name value...] [DISCOVERY_TIMEOUT seconds])
#
# Registers every test of a harness executable as its own CTest test. Discovery runs when
# CTest reads the test list (so a rebuilt executable is listed afresh): the executable's
# listing ("NAME: test" lines) gives the names, and each test runs as
# `<exe> --exact NAME [EXTRA_ARGS]`, so `ctest -j N` runs them in parallel processes.
# PROPERTIES are set on every test (`PROPERTIES LABELS fast TIMEOUT 60` labels each and stops
# each that runs for over a minute).
# In a cross build the target's CROSSCOMPILING_EMULATOR runs both the listing and the tests.
include_guard(GLOBAL)

function(harness_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "EXTRA_ARGS;PROPERTIES")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  # The function is called from other directories (and projects) than the one that included
  # this file, so the script is found beside the function's own definition.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/HarnessDiscoverTestsScript.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests_include-$<CONFIG>.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests-$<CONFIG>.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(HARNESS_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(HARNESS_EMULATOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
set(HARNESS_TEST_PREFIX [==[${arg_TEST_PREFIX}]==])
set(HARNESS_EXTRA_ARGS [==[${arg_EXTRA_ARGS}]==])
set(HARNESS_PROPERTIES [==[${arg_PROPERTIES}]==])
set(HARNESS_TIMEOUT [==[${arg_DISCOVERY_TIMEOUT}]==])
set(HARNESS_TESTS_FILE [==[${tests_file}]==])
include([==[${script}]==])
include([==[${tests_file}]==])
")
  # CTest evaluates TEST_INCLUDE_FILES when it loads this directory's test list.
  if(CMAKE_CONFIGURATION_TYPES)
    set(chosen "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests_include-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(chosen "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests_include-${CMAKE_BUILD_TYPE}.cmake")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${chosen}")
endfunction()
