#!/usr/bin/env bash
# Starts PROGRAM [ARGS...] (build/talvern) the way scripts/run wants it:
# inside a D-Bus session when none is there, so that a second launch hands its
# URLs to the running window; under Xvfb when there is no display, saving a
# screenshot to artifacts/talvern-desk.png once the desk shows.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- bash "$0" "$@"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$@"
fi

shots="$top/artifacts"
mkdir -p "$shots"
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT INT TERM
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_file")"
echo "launch: no display here; the window runs under Xvfb on $DISPLAY" >&2

"$@" &
app=$!

# The desk shows once the host answers and the splash page has handed over
# (it stays at least 2.4 s); then give the desk a moment to draw.
for _ in $(seq 300); do
  if curl -fs -o /dev/null --max-time 1 http://127.0.0.1:7461/api/session; then break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.2
done
sleep 8
if kill -0 "$app" 2>/dev/null; then
  import -window root "$shots/talvern-desk.png"
  echo "launch: screenshot of the window saved to $shots/talvern-desk.png" >&2
fi
set +e
wait "$app"
status=$?
app=
exit "$status"
