# The sealing tool that releases and tests use, at the top of the build folder.
add_executable(talvern-seal "${CMAKE_CURRENT_SOURCE_DIR}/tools/talvern_seal.cpp")
target_link_libraries(talvern-seal PRIVATE talvern_buildtime_update)
set_target_properties(talvern-seal PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The seal check's benchmark, beside the others in the build's bench/ folder.
if(TALVERN_BENCH AND EXISTS "${TALVERN_BUILD_ROOT}/bench/update_seal_bench.cpp")
  add_executable(bench_update_seal "${TALVERN_BUILD_ROOT}/bench/update_seal_bench.cpp")
  target_link_libraries(bench_update_seal PRIVATE talvern_buildtime_update)
  set_target_properties(bench_update_seal PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endif()
