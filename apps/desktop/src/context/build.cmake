# The embedded-asset table: generated from the built pages whenever one of
# their files changes, compiled into talvern_lib, the Brotli streams embedded
# with .incbin.
find_package(PNG REQUIRED)

# The generator runs before talvern_lib is built, so it compiles the few
# runtime pieces it needs (SipHash, the perfect-hash lookup, UTF-8, file
# reads and writes) itself.
add_executable(talvern-asset-gen
  "${CMAKE_CURRENT_SOURCE_DIR}/tools/asset_table_gen.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/window_shell/siphash.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/window_shell/perfect_hash.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/support/utf8.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/support/files.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/support/fd_io.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/support/os_error.cpp")
target_link_libraries(talvern-asset-gen PRIVATE talvern_buildtime PkgConfig::BROTLI PNG::PNG Threads::Threads)

# talvern_asset_table(DIR PREFIX NAMESPACE SYMBOL [DEPENDS_ONLY FILE] [DEPENDS ...]): generates
# PREFIX.cpp and PREFIX.s from DIR; the caller adds them to a target.
# DEPENDS_ONLY FILE: depend on that file rather than on every file found in
# DIR at configure time (for pages that the build itself makes: their file
# names change with each page build).
function(talvern_asset_table dir prefix namespace symbol)
  cmake_parse_arguments(ARG "" "DEPENDS_ONLY" "DEPENDS" ${ARGN})
  if(ARG_DEPENDS_ONLY)
    set(_files "${ARG_DEPENDS_ONLY}")
  else()
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${dir}/*")
  endif()
  add_custom_command(
    OUTPUT "${prefix}.cpp" "${prefix}.s" "${prefix}.bin"
    COMMAND talvern-asset-gen "${dir}" "${prefix}" "${namespace}" "${symbol}"
    DEPENDS talvern-asset-gen ${_files} ${ARG_DEPENDS}
    COMMENT "Generating the embedded-asset table from ${dir}"
    VERBATIM)
  set_source_files_properties("${prefix}.s" PROPERTIES OBJECT_DEPENDS "${prefix}.bin")
  if(CMAKE_ASM_COMPILER_ID MATCHES "Clang")
    # Clang warns about every compile flag that an assembler run does not use.
    set_source_files_properties("${prefix}.s" PROPERTIES COMPILE_OPTIONS -Wno-unused-command-line-argument)
  endif()
endfunction()

# Which pages: when the page sources are in the tree, this build makes them
# itself into TALVERN_DIST_DIR (dist/, or a folder of its own in build
# folders whose font origins may differ) whenever that folder is missing,
# older than a page source, or built for other font origins; a dist/ that
# exists without the sources is used as it is; else the test fixture, so that
# the build stays green before the pages exist.
set(_pages_dir "${TALVERN_BUILD_ROOT}/apps/pages")
set(_fixture_dist "${CMAKE_CURRENT_SOURCE_DIR}/tests/context/data/dist")
file(GLOB _pages_manifest CONFIGURE_DEPENDS "${_pages_dir}/package.json")
if(_pages_manifest)
  set(_asset_dir "${TALVERN_DIST_DIR}")
  file(GLOB_RECURSE _page_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
    "${_pages_dir}/src/*" "${_pages_dir}/build/*" "${_pages_dir}/brand/*" "${_pages_dir}/public/*"
    "${_pages_dir}/scripts/*")
  file(GLOB _page_top CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_pages_dir}/*")
  list(APPEND _page_sources ${_page_top} "${TALVERN_BUILD_ROOT}/scripts/defaults.env")
  # Rewritten only when the list changes, so that a removed or added source
  # also makes the pages stale.
  set(_source_list "${CMAKE_CURRENT_BINARY_DIR}/pages-sources.txt")
  set(_listed "")
  if(EXISTS "${_source_list}")
    file(READ "${_source_list}" _listed)
  endif()
  if(NOT _listed STREQUAL "${_page_sources}")
    file(WRITE "${_source_list}" "${_page_sources}")
  endif()
  # Runs on every build before talvern_lib; the check is a few file times, npm
  # only when stale. The table's rule then sees a fresh index.html, which
  # every page build writes anew.
  add_custom_target(talvern-pages
    COMMAND "${CMAKE_COMMAND}" "-DPAGES_DIR=${_pages_dir}" "-DDIST_DIR=${_asset_dir}"
            "-DSOURCES=${_source_list}" "-DFONT_CSS_ORIGIN=${TALVERN_FONT_CSS_ORIGIN}"
            "-DFONT_FILE_ORIGIN=${TALVERN_FONT_FILE_ORIGIN}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/src/context/build_pages.cmake"
    BYPRODUCTS "${_asset_dir}/index.html"
    COMMENT "Checking that ${_asset_dir} is built from the page sources"
    VERBATIM)
  set(_table_depends DEPENDS_ONLY "${_asset_dir}/index.html")
elseif(EXISTS "${TALVERN_DIST_DIR}/index.html")
  set(_asset_dir "${TALVERN_DIST_DIR}")
else()
  set(_asset_dir "${_fixture_dist}")
  message(STATUS "No pages in the tree yet: embedding the test fixture ${_fixture_dist}")
endif()

set(_embedded_prefix "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets")
talvern_asset_table("${_asset_dir}" "${_embedded_prefix}" talvern talvern_embedded_assets ${_table_depends})
target_sources(talvern_lib PRIVATE "${_embedded_prefix}.cpp" "${_embedded_prefix}.s")
if(TARGET talvern-pages)
  add_dependencies(talvern_lib talvern-pages)
endif()
