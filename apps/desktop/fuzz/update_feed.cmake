# The update feed's reader.
talvern_fuzzer(fuzz_update_feed "${CMAKE_CURRENT_SOURCE_DIR}/update_feed_fuzz.cpp")
