# Shared by scripts/test, scripts/run and scripts/bench: builds the pages (when
# they exist) and the native program into the given build folder.
build_all() {
  local build_dir=$1; shift
  local font_args=()
  [ -n "${TALVERN_FONT_CSS_ORIGIN:-}" ] && font_args+=("-DTALVERN_FONT_CSS_ORIGIN=$TALVERN_FONT_CSS_ORIGIN")
  [ -n "${TALVERN_FONT_FILE_ORIGIN:-}" ] && font_args+=("-DTALVERN_FONT_FILE_ORIGIN=$TALVERN_FONT_FILE_ORIGIN")
  if [ -f apps/pages/package.json ]; then
    (cd apps/pages && npm run --silent build)
  fi
  cmake -S apps/desktop -B "$build_dir" "${font_args[@]}" "$@" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}
