gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit TIMEOUT 180)

# The settings header keeps values that hold quotes, backslashes and line
# breaks: generated, compiled and read back by a small program.
add_test(NAME SettingsHeader.KeepsEveryValueAsItIs
  COMMAND "${CMAKE_COMMAND}" "-DTOP=${CMAKE_CURRENT_SOURCE_DIR}" "-DCXX=${CMAKE_CXX_COMPILER}"
          "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/settings-header-test" -P "${_dir}/settings_header_test.cmake")
set_tests_properties(SettingsHeader.KeepsEveryValueAsItIs PROPERTIES LABELS unit TIMEOUT 180)
