#!/bin/sh
# Prepares a Wine prefix once, for tests and for running the program:
#   tools/wine-prefix.sh PREFIX
# Wine's own fonts (Debian's Wine does not load them from /usr/share), and unmanaged windows:
# with no window manager, managed mode waits on every hide and lets focus follow the pointer.
set -e
prefix=$1
[ -f "$prefix/.vorkanth-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.vorkanth-ready" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all
# No offer to download Mono or Gecko: nothing here needs them, and there is no network.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.vorkanth-ready"
