# Clearing deep trees as the install clears an earlier run's leftovers.
add_executable(bench_update_clear "${CMAKE_CURRENT_SOURCE_DIR}/update_clear_bench.cpp")
target_link_libraries(bench_update_clear PRIVATE talvern_lib)
add_dependencies(bench_update_clear bench_measure)
