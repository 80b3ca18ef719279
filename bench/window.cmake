# Cold start and idle memory of the window against a bare WebKitGTK window and
# chromium --app: the bare window, and the watcher that spawns each program,
# sees its first frame on the X display and sums its process tree's memory.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(bench_bare_webkit "${CMAKE_CURRENT_SOURCE_DIR}/window/bare_webkit.cpp")
target_link_libraries(bench_bare_webkit PRIVATE talvern_lib PkgConfig::WEBKIT)
add_executable(bench_first_frame "${CMAKE_CURRENT_SOURCE_DIR}/window/first_frame.cpp")
# HOST_PORT, from the host module's header.
target_link_libraries(bench_first_frame PRIVATE talvern_lib PkgConfig::X11)
