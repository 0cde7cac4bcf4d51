#!/bin/sh
# Prepares a Wine prefix once, for tests and for running the program:
#   tools/wine-prefix.sh PREFIX
# Wine's own fonts (Debian's Wine does not load them from /usr/share), and unmanaged windows:
# with no window manager, managed mode waits on every hide and lets focus follow the pointer.
#
# The marker holds the version of this set-up. Raise it whenever the steps change: a prefix
# made by an older version then gets the steps again (each may run twice), not a rebuild.
set -e
version=2
prefix=$1
marker="$prefix/.vorkanth-ready"
current() { [ "$(cat "$marker" 2>/dev/null)" = "$version" ]; }
current && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
current && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all
fresh=
if [ ! -f "$prefix/system.reg" ]; then
  fresh=yes
  # No offer to download Mono or Gecko: nothing here needs them, and there is no network.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
# Only a new prefix waits for its server to end: an older one may have a server kept running
# for a test run, which would never end.
[ -z "$fresh" ] || wineserver -w

fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
# The system font as a bitmap font, one file per code page (vgasys.fon for Western Europe):
# without it Wine draws the system font with a TrueType face (DejaVu Sans: figures 9 pixels
# wide, dialog base unit 9), where Windows' system font has 8 for both. With it the tests see
# the window as under Windows, every figure at its usual place. The program does not need it:
# where another font's figures would cross a frame's line, the window places them by the
# frames (a new prefix without it is tested too).
cp /usr/share/wine/fonts/*vgas*.fon "$fonts/"
echo "$version" >"$marker"
