# Every public header of the harness compiles on its own: one translation unit per header that
# includes it alone (twice, for its include guard), built with the harness's usage requirements
# only, so a header that leans on something its includer happened to include first breaks the
# build. The list is the folder itself, so a new public header is checked without an edit here.
file(GLOB harness_public_headers CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/harness/include/harness/*.h)
set(alone_dir ${CMAKE_CURRENT_BINARY_DIR}/public_headers_alone)
set(alone_sources)
foreach(header IN LISTS harness_public_headers)
  get_filename_component(stem ${header} NAME_WE)
  set(source ${alone_dir}/${stem}_alone.cc)
  file(CONFIGURE OUTPUT ${source} CONTENT
    "#include <harness/${stem}.h>\n#include <harness/${stem}.h>\n" @ONLY)
  list(APPEND alone_sources ${source})
endforeach()
add_library(public_headers_alone OBJECT ${alone_sources})
# The public include directory and C++ level only, not the harness's own sources.
target_include_directories(public_headers_alone PRIVATE
  $<TARGET_PROPERTY:harness,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_features(public_headers_alone PRIVATE cxx_std_20)
add_dependencies(unit_tests public_headers_alone)
