#!/usr/bin/env bash
# make_bundle.sh PROGRAM ICON OUT_DIR SEAL_TOOL [KEY]
# Lays out OUT_DIR/TALVERN.app in the AppDir form (AppRun, the program and its
# files below it) and, given a private key, seals it with the sealing tool.
set -euo pipefail
program=$1 icon=$2 out=$3 seal=$4 key=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
app="$out/TALVERN.app"
rm -rf "$app"
mkdir -p "$app/usr/bin" "$app/usr/share/applications" "$app/usr/share/icons/hicolor/128x128/apps"
install -m 755 "$here/AppRun" "$app/AppRun"
install -m 755 "$program" "$app/usr/bin/talvern"
install -m 644 "$here/talvern.desktop" "$app/usr/share/applications/talvern.desktop"
install -m 644 "$here/talvern.desktop" "$app/talvern.desktop"
install -m 644 "$icon" "$app/usr/share/icons/hicolor/128x128/apps/talvern.png"
install -m 644 "$icon" "$app/talvern.png"
if [ -n "$key" ]; then
  "$seal" seal --key "$key" "$app"
  echo "bundle: $app, sealed"
else
  echo "bundle: $app, not sealed (configure with -DTALVERN_BUNDLE_KEY=PRIVATE.pem to seal it)"
fi
