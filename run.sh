#!/bin/sh
# Builds Vorkanth and opens its window: under Wine on Linux, in a Wine prefix of the build
# folder that is prepared on first use. Without an X display it says how to get one and
# surveys FOLDER (default: the current one) with the text front end instead.
#   ./run.sh [FOLDER]
set -e
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/install-packages.sh"

if [ -z "${DISPLAY:-}" ]; then
  echo "No X display, so no window: run it on a desktop, or in a virtual display with" >&2
  echo "  xvfb-run -a $0" >&2
  echo "Meanwhile, the same survey as text:" >&2
  (cd "$here" && cmake --preset native >/dev/null &&
    cmake --build --preset native -j "$(nproc)" --target vorkanth-cli >/dev/null)
  exec "$here/build/native/vorkanth-cli" "$@"
fi

(cd "$here" && cmake --preset win64 >/dev/null &&
  cmake --build --preset win64 -j "$(nproc)" --target vorkanth >/dev/null)
prefix="$here/build/win64/wineprefix"
"$here/tools/wine-prefix.sh" "$prefix"
WINEPREFIX="$prefix" WINEDEBUG=-all exec wine "$here/build/win64/vorkanth.exe"
