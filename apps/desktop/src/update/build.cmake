# The sealing tool that releases and tests use, at the top of the build folder.
add_executable(talvern-seal "${CMAKE_CURRENT_SOURCE_DIR}/tools/talvern_seal.cpp")
target_link_libraries(talvern-seal PRIVATE talvern_lib)
set_target_properties(talvern-seal PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The feed reader under libFuzzer, ASan and UBSan (clang only). It needs
# nothing of the library but the reader and the UTF-8 helpers.
if(TALVERN_FUZZ)
  add_executable(fuzz_update_feed
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/update/fuzz/feed_reader_fuzz.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/update/feed_reader.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/support/utf8.cpp")
  target_include_directories(fuzz_update_feed PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_compile_options(fuzz_update_feed PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_update_feed PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
