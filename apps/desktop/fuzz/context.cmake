# Fuzz targets of the application context: URL parsing and patterns, and the
# inline-script scanner of the asset-table generator.
talvern_fuzzer(fuzz_url_pattern url_pattern_fuzz.cpp)
talvern_fuzzer(fuzz_inline_scripts inline_scripts_fuzz.cpp)
target_link_libraries(fuzz_inline_scripts PRIVATE talvern_buildtime)
