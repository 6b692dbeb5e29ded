# Puts this build's kiv at the default program path, unless that path already holds the same
# bytes. Run on every build: another build directory (a sanitizer build, another compiler) may
# have placed its own kiv there since this one was linked.
#
# Input: SOURCE (this build's kiv), DESTINATION (the default program path), STAGED (a file
# name next to DESTINATION that is this build directory's own).
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SOURCE}" "${DESTINATION}"
                RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
if(differs)
  cmake_path(GET DESTINATION PARENT_PATH directory)
  file(MAKE_DIRECTORY "${directory}")
  # Tests of another build may be running the previous copy: it is replaced in one step, so
  # the default program path always names a complete executable.
  file(COPY_FILE "${SOURCE}" "${STAGED}")
  file(RENAME "${STAGED}" "${DESTINATION}")
  message(STATUS "Placed kiv at ${DESTINATION}")
endif()
