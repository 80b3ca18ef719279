# Serving from the embedded-asset table against reading the same bytes from files.
find_package(benchmark REQUIRED)
add_executable(bench_asset_serving "${CMAKE_CURRENT_SOURCE_DIR}/asset_serving_bench.cpp")
target_link_libraries(bench_asset_serving PRIVATE talvern_lib benchmark::benchmark)
