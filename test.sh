#!/bin/sh
# Builds all three targets and runs every test: the native tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, the same tests with 32-bit addresses under qemu-i386, and the
# Windows tests under Wine in a virtual X display. The releases users build (vorkanth-cli for
# Linux, the 32-bit Windows programs) are built as they get them.
set -e
cd "$(dirname "$0")"
tools/install-packages.sh

jobs=$(nproc)
for preset in native native-sanitize native32 win64 win32; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
done

status=0
echo "== check the exports of both Windows builds"
tools/check-exports.sh i686-w64-mingw32-objdump build/win32/vorkanth.exe || status=1
tools/check-exports.sh x86_64-w64-mingw32-objdump build/win64/vorkanth.exe || status=1

# The downloads as users get them: the Windows zip and the Debian package, from the release
# builds above, unpacked, checked by lintian, installed into a scratch root and removed again.
echo "== test packages"
if ./release.sh >build/release.log 2>&1; then
  python3 tests/packages_test.py build/release || status=1
else
  cat build/release.log; status=1
fi

for preset in native-sanitize native32; do
  echo "== test $preset"
  ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure || status=1
done

echo "== test win64 (under Wine)"
prefix=$PWD/build/win64/wineprefix
tools/wine-prefix.sh "$prefix"
# One Wine server for the whole run: each program then starts in a fraction of a second.
WINEPREFIX=$prefix wineserver -p || true  # already running is fine
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/win64 -j "$jobs" --output-on-failure || status=1
WINEPREFIX=$prefix wineserver -k || true

if [ "$status" -eq 0 ]; then echo "== all tests passed"; else echo "== some tests FAILED"; fi
exit "$status"
