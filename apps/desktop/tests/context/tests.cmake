# The suite reads its own table, generated from the fixture pages, beside the
# one compiled into talvern_lib.
set(_fixture_prefix "${CMAKE_CURRENT_BINARY_DIR}/generated/fixture_assets")
talvern_asset_table("${CMAKE_CURRENT_SOURCE_DIR}/tests/context/data/dist" "${_fixture_prefix}" talvern::fixture
  talvern_fixture_assets)
target_sources(test_context PRIVATE "${_fixture_prefix}.cpp" "${_fixture_prefix}.s")
target_link_libraries(test_context PRIVATE talvern_buildtime PNG::PNG)
target_compile_definitions(test_context PRIVATE TALVERN_ASSET_GEN="$<TARGET_FILE:talvern-asset-gen>")
add_dependencies(test_context talvern-asset-gen)
gtest_discover_tests(test_context DISCOVERY_TIMEOUT 120 PROPERTIES LABELS unit TIMEOUT 300)
