# The fuzz targets and the units each one compiles, shared by the libFuzzer build
# (fuzz/CMakeLists.txt) and the replay of the seed corpora in every test run
# (selftest/CMakeLists.txt). Each target compiles just the harness units it exercises: the
# whole library needs std::source_location, which the clang available here lacks with this
# standard library.
#
# Sets FUZZ_TARGETS and, for each target T, T_SOURCES and T_INCLUDE_DIRS.
set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
set(harness_src ${PROJECT_SOURCE_DIR}/harness/src)
set(live_src ${PROJECT_SOURCE_DIR}/tests/live)
if(WIN32)
  set(fuzz_platform_src ${harness_src}/platform/windows)
  set(fuzz_platform_extra ${fuzz_platform_src}/wide.cc)
else()
  set(fuzz_platform_src ${harness_src}/platform/posix)
  set(fuzz_platform_extra)
endif()
set(fuzz_include_dirs ${harness_src} ${PROJECT_SOURCE_DIR}/harness/include)

set(FUZZ_TARGETS options_fuzz parameterized_fuzz terminfo_fuzz golden_exit_code_fuzz
  text_diff_fuzz)

# The platform calls the option parser can reach are stubbed (platform_stub.cc).
set(options_fuzz_SOURCES ${fuzz_dir}/options_fuzz.cc
  ${harness_src}/options.cc ${harness_src}/help_text.cc ${fuzz_dir}/platform_stub.cc)
set(options_fuzz_INCLUDE_DIRS ${fuzz_include_dirs})

set(parameterized_fuzz_SOURCES ${fuzz_dir}/parameterized_fuzz.cc
  ${harness_src}/terminal/parameterized.cc)
set(parameterized_fuzz_INCLUDE_DIRS ${fuzz_include_dirs})

set(terminfo_fuzz_SOURCES ${fuzz_dir}/terminfo_fuzz.cc
  ${harness_src}/terminal/terminfo.cc ${harness_src}/terminal/terminfo_names.cc
  ${harness_src}/terminal/parameterized.cc
  ${fuzz_platform_src}/environment.cc ${fuzz_platform_src}/files.cc
  ${fuzz_platform_src}/os_error.cc ${fuzz_platform_extra} ${harness_src}/os_error.cc
  ${harness_src}/debug_text.cc ${harness_src}/utf8.cc)
set(terminfo_fuzz_INCLUDE_DIRS ${fuzz_include_dirs})

# The `.exitcode` reader of the live suite: its parsing units only, without the golden-file
# reading that needs the rest of the suite.
set(golden_exit_code_fuzz_SOURCES ${fuzz_dir}/golden_exit_code_fuzz.cc
  ${live_src}/exit_code_text.cc ${live_src}/white_space.cc ${live_src}/utf8.cc
  ${harness_src}/utf8.cc)
set(golden_exit_code_fuzz_INCLUDE_DIRS ${fuzz_include_dirs} ${PROJECT_SOURCE_DIR}/tests)

# The view of two differing outputs that failure reports show.
set(text_diff_fuzz_SOURCES ${fuzz_dir}/text_diff_fuzz.cc ${harness_src}/text_diff.cc
  ${harness_src}/utf8.cc)
set(text_diff_fuzz_INCLUDE_DIRS ${fuzz_include_dirs})
