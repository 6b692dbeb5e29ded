# Run by CTest: lists the tests of HARNESS_EXECUTABLE and writes one add_test per test into
# HARNESS_TESTS_FILE. HARNESS_EMULATOR, when set, runs the executable (a cross build's).
set(runner "")
foreach(word IN LISTS HARNESS_EMULATOR)
  string(APPEND runner "[==[${word}]==] ")
endforeach()
# The PROPERTIES given to harness_discover_tests, for the test named `test_name`: a time limit
# among them holds for every test, the one that says the executable is missing too.
function(harness_append_test_properties content_var test_name)
  set(content "${${content_var}}")
  if(HARNESS_PROPERTIES)
    string(APPEND content "set_tests_properties([==[${test_name}]==] PROPERTIES")
    foreach(item IN LISTS HARNESS_PROPERTIES)
      string(APPEND content " [==[${item}]==]")
    endforeach()
    string(APPEND content ")\n")
  endif()
  set(${content_var} "${content}" PARENT_SCOPE)
endfunction()
if(NOT EXISTS "${HARNESS_EXECUTABLE}")
  set(content
    "add_test([==[${HARNESS_TEST_PREFIX}NOT_BUILT]==] ${runner}[==[${HARNESS_EXECUTABLE}]==])\n")
  harness_append_test_properties(content "${HARNESS_TEST_PREFIX}NOT_BUILT")
  file(WRITE "${HARNESS_TESTS_FILE}" "${content}")
  return()
endif()
execute_process(
  COMMAND ${HARNESS_EMULATOR} "${HARNESS_EXECUTABLE}" --list
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE status
  TIMEOUT ${HARNESS_TIMEOUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${HARNESS_EXECUTABLE} failed (${status}):\n${listing_error}")
endif()
# A Windows program's text-mode output ends its lines with CR LF.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" listed "${listing}")
set(content "")
foreach(line IN LISTS listed)
  if(line MATCHES "^(.+): test$")
    set(name "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${HARNESS_TEST_PREFIX}${name}]==] ${runner}[==[${HARNESS_EXECUTABLE}]==] --exact [==[${name}]==]")
    foreach(extra IN LISTS HARNESS_EXTRA_ARGS)
      string(APPEND content " [==[${extra}]==]")
    endforeach()
    string(APPEND content ")\n")
    harness_append_test_properties(content "${HARNESS_TEST_PREFIX}${name}")
  endif()
endforeach()
file(WRITE "${HARNESS_TESTS_FILE}" "${content}")
