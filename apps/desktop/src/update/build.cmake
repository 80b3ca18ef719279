# The sealing tool that releases and tests use, at the top of the build folder.
add_executable(talvern-seal "${CMAKE_CURRENT_SOURCE_DIR}/tools/talvern_seal.cpp")
target_link_libraries(talvern-seal PRIVATE talvern_lib)
set_target_properties(talvern-seal PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

