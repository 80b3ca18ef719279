# Shared by scripts/test, scripts/run, scripts/bench and test.d/90-fuzz:
# configures a build folder from one of the presets of
# apps/desktop/CMakePresets.json (dev: build/; bench: build-bench/; asan:
# build-asan/; fuzz: build-fuzz/) and builds it. The native build makes the
# pages itself when they are missing or stale.
#   build_all PRESET [CMAKE_ARGS...]    (or the folder's name: build, build-bench, build-asan, build-fuzz)
# BUILD_JOBS sets the build's parallel jobs (all cores).
# The web-font origins come from the environment, else from
# scripts/defaults.env, and are passed on every configure: a build folder
# never keeps the origins of an earlier run.
build_all() {
  local preset=$1; shift
  case "$preset" in
    build) preset=dev ;;
    build-bench) preset=bench ;;
    build-asan) preset=asan ;;
    build-fuzz) preset=fuzz ;;
  esac
  local css file
  css=${TALVERN_FONT_CSS_ORIGIN:-$(sed -n 's/^TALVERN_FONT_CSS_ORIGIN=//p' scripts/defaults.env)}
  file=${TALVERN_FONT_FILE_ORIGIN:-$(sed -n 's/^TALVERN_FONT_FILE_ORIGIN=//p' scripts/defaults.env)}
  cmake -S apps/desktop --preset "$preset" \
    "-DTALVERN_FONT_CSS_ORIGIN=$css" "-DTALVERN_FONT_FILE_ORIGIN=$file" "$@"
  (cd apps/desktop && cmake --build --preset "$preset" -j "${BUILD_JOBS:-$(nproc)}")
}
