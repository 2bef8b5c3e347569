# Benchmarks (./scripts/bench builds the target "benchmarks"; the default build leaves them out): the engine floor to compare start-up with, and asset-serving throughput.
# The floor: a bare WebKitGTK window with a folder scheme (bench/webkit-floor.cpp, kept as given).
add_executable(webkit-floor EXCLUDE_FROM_ALL bench/webkit-floor.cpp)
target_link_libraries(webkit-floor PRIVATE PkgConfig::GUI)
target_compile_options(webkit-floor PRIVATE -w)
set_target_properties(webkit-floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)

if(TARGET halvec-manager)
  add_executable(asset_throughput EXCLUDE_FROM_ALL bench/asset_throughput.cpp ${CMAKE_BINARY_DIR}/generated/asset_image.S)
  add_dependencies(asset_throughput asset_table)
  target_link_libraries(asset_throughput PRIVATE halvec_core)
  set_target_properties(asset_throughput PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

# The project file against the sqlite3 tool inserting and dumping the same rows.
add_executable(project_file_bench EXCLUDE_FROM_ALL bench/project_file_bench.cpp)
target_link_libraries(project_file_bench PRIVATE halvec_core)
set_target_properties(project_file_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The server connection: parameter events, the parameter-read round trip, and 32 MiB and 256 MiB transfers against their floors.
if(TARGET test_support AND TARGET ardo_test_server)
  add_executable(zel_bench EXCLUDE_FROM_ALL bench/zel_bench.cpp)
  target_link_libraries(zel_bench PRIVATE halvec_core test_support ardo_test_server)
  set_target_properties(zel_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  # zel-test-server (cmake/e2e_tools.cmake, same condition) serves the transfers from its own process.
  add_dependencies(zel_bench zel-test-server)
  target_compile_definitions(zel_bench PRIVATE ZEL_TEST_SERVER="$<TARGET_FILE:zel-test-server>")
endif()

# Everything ./scripts/bench runs.
add_custom_target(benchmarks)
foreach(b webkit-floor asset_throughput project_file_bench zel_bench ardo_client_bench)
  if(TARGET ${b})
    add_dependencies(benchmarks ${b})
  endif()
endforeach()
