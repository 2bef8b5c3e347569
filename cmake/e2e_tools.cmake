# Processes the end-to-end tests start next to the program.
if(TARGET test_support AND TARGET ardo_test_server)
  add_executable(zel-test-server ${CMAKE_SOURCE_DIR}/tests/support/tool/zel_test_server_main.cpp)
  target_link_libraries(zel-test-server PRIVATE test_support ardo_test_server halvec_core)
endif()
