# Fuzz targets of the host (tests/fuzz/*_fuzz.cpp), built only in a folder configured with -DHALVEC_FUZZ=ON
# (scripts/check-fuzz.sh). g++ instruments the host library with -fsanitize-coverage; tests/fuzz/afl_coverage.c
# hands the blocks to AFL++'s runtime, and AFL++'s libFuzzer-style driver runs LLVMFuzzerTestOneInput.
option(HALVEC_FUZZ "Build the host's fuzz targets (AFL++ runtime, g++ coverage)" OFF)
if(HALVEC_FUZZ)
  find_file(AFL_RUNTIME afl-compiler-rt.o PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  find_file(AFL_DRIVER libAFLDriver.a PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)
  set(FUZZ_COVERAGE -fsanitize-coverage=trace-pc,trace-cmp)
  foreach(lib ardo_client halvec_connection halvec_modules halvec_core)
    target_compile_options(${lib} PRIVATE ${FUZZ_COVERAGE})
  endforeach()

  # The hook itself must not be instrumented. Everything that links the instrumented libraries gets it with
  # the runtime, so the protocol client's tests run under ASan and UBSan from this build too.
  add_library(fuzz_coverage STATIC tests/fuzz/afl_coverage.c)
  target_compile_options(fuzz_coverage PRIVATE -O2 -fno-sanitize=all)
  target_link_libraries(fuzz_coverage PUBLIC ${AFL_RUNTIME})
  target_link_libraries(ardo_client PUBLIC fuzz_coverage)

  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS tests/fuzz/*_fuzz.cpp)
  set(FUZZ_TARGETS)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} EXCLUDE_FROM_ALL ${src})
    target_compile_options(${name} PRIVATE ${FUZZ_COVERAGE})
    target_link_libraries(${name} PRIVATE halvec_modules ${AFL_DRIVER})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(APPEND FUZZ_TARGETS ${name})
  endforeach()
  add_custom_target(fuzz_targets DEPENDS ${FUZZ_TARGETS})
endif()
