# The suite makes seals of its own, so it links the sealing code.
target_link_libraries(test_update PRIVATE talvern_buildtime_update)
# The install tests run whole pipelines (curl, unzip, cp) against a local
# server, some as a user without root; they get more time than unit tests.
target_compile_definitions(test_update PRIVATE TALVERN_SEAL_TOOL="$<TARGET_FILE:talvern-seal>")
add_dependencies(test_update talvern-seal)
gtest_discover_tests(test_update DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit TIMEOUT 300)
