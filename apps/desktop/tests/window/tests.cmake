# The real window: one CTest test under a private D-Bus session and Xvfb,
# holding the port lock because the stand-in host listens on 7461.
add_executable(window_harness "${CMAKE_CURRENT_LIST_DIR}/harness/window_harness.cpp")
target_link_libraries(window_harness PRIVATE talvern_lib)
# Stacking order and startup-notification messages, read from the X server.
find_package(X11 REQUIRED)
add_executable(x_probe "${CMAKE_CURRENT_LIST_DIR}/harness/x_probe.cpp")
target_link_libraries(x_probe PRIVATE X11::X11)
target_compile_definitions(${_target} PRIVATE
  TALVERN_BINARY="$<TARGET_FILE:talvern>"
  HARNESS_BINARY="$<TARGET_FILE:window_harness>"
  X_PROBE_BINARY="$<TARGET_FILE:x_probe>"
  SEAL_BINARY="$<TARGET_FILE:talvern-seal>"
  MAKE_BUNDLE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/packaging/make_bundle.sh"
  ARTIFACT_DIR="${CMAKE_BINARY_DIR}/artifacts"
  BUNDLE_ICON="${TALVERN_BUILD_ROOT}/apps/pages/brand/app-icon-128.png")
add_dependencies(${_target} talvern window_harness x_probe talvern-seal)
add_test(NAME window
  COMMAND dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" $<TARGET_FILE:${_target}>)
set_tests_properties(window PROPERTIES LABELS window RESOURCE_LOCK port7461 TIMEOUT 2400)
