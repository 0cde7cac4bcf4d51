#!/bin/sh
# Builds all three targets and runs every test: the native tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, the same tests with 32-bit addresses under qemu-i386, the text
# front end's threaded walk with ThreadSanitizer, the Windows tests under Wine in a virtual X
# display, and the 32-bit Windows build's tests in a virtual machine (this machine's kernel
# runs no 32-bit code). The releases users build (vorkanth-cli for Linux, the 32-bit Windows
# programs) are built as they get them.
#   ./test.sh [--quick]
# --quick leaves out the virtual machine, for quick rounds; every run that counts is without it.
set -e
cd "$(dirname "$0")"
quick=no
case $1 in
  "") ;;
  --quick) quick=yes ;;
  *) echo "usage: $0 [--quick]" >&2; exit 64 ;;
esac
tools/install-packages.sh

# Each stage begins with a line "== what"; the time each took is listed at the end.
times=""
stage() {
  now=$(date +%s)
  [ -z "$stage_name" ] ||
    times="$times$(printf '\n   %4d s  %s' $((now - stage_started)) "$stage_name")"
  stage_name=$1
  stage_started=$now
  [ -z "$1" ] || echo "== $1"
}

# What this script starts ends with it, however it ends: a failed build would otherwise leave
# the image job below running for up to 40 minutes, and the Wine server waiting for more.
image_job=""
wine_server=""
stop_started() {
  if [ -n "$image_job" ]; then
    # timeout leads a process group of its own, out of reach of the terminal's Ctrl-C: the
    # whole group is stopped, or timeout alone if it has not made the group yet.
    kill -TERM -- "-$image_job" 2>/dev/null || kill -TERM "$image_job" 2>/dev/null || true
    wait "$image_job" 2>/dev/null || true
  fi
  [ -z "$wine_server" ] || WINEPREFIX=$wine_server wineserver -k 2>/dev/null || true
}
trap stop_started EXIT
trap 'exit 1' INT TERM HUP

# The virtual machine's image, made beside the builds where this machine has none yet (several
# minutes, most of them downloading); its stage waits for it.
if [ "$quick" = no ]; then
  mkdir -p build
  timeout 2400 tools/vm-image.sh >build/vm-image.log 2>&1 &
  image_job=$!
fi

jobs=$(nproc)
for preset in native native-sanitize native-tsan native32 win64 win32; do
  stage "build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
done

status=0
stage "check the exports of both Windows builds"
tools/check-exports.sh i686-w64-mingw32-objdump build/win32/vorkanth.exe || status=1
tools/check-exports.sh x86_64-w64-mingw32-objdump build/win64/vorkanth.exe || status=1

# The downloads as users get them: the Windows zip and the Debian package, from the release
# builds above, unpacked, checked by lintian, installed into a scratch root and removed again.
stage "test packages"
if ./release.sh >build/release.log 2>&1; then
  python3 tests/packages_test.py build/release || status=1
else
  cat build/release.log; status=1
fi

for preset in native-sanitize native32; do
  stage "test $preset"
  ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure || status=1
done

# The text front end's walk under ThreadSanitizer: its two test programs over and over, and
# vorkanth-cli with 1, 2 and 8 threads on a tree whose folders vanish and move while it walks.
# A report fails the run (halt_on_error makes the program exit at once, with status 66).
stage "test native-tsan"
repeat_under_tsan() {  # TEST-PROGRAM REPEATS
  log=build/native-tsan/$1.log
  TSAN_OPTIONS=halt_on_error=1 "build/native-tsan/tests/$1" \
    --gtest_repeat="$2" --gtest_brief=1 >"$log" 2>&1 ||
    { tail -n 80 "$log"; echo "$1 failed under ThreadSanitizer (all of it in $log)"; return 1; }
}
repeat_under_tsan tree_walk_test 8 || status=1
repeat_under_tsan survey_posix_test 30 || status=1
TSAN_OPTIONS=halt_on_error=1 \
  python3 tests/walk_churn_test.py build/native-tsan/vorkanth-cli 30 || status=1

stage "test win64 (under Wine)"
prefix=$PWD/build/win64/wineprefix
tools/wine-prefix.sh "$prefix"
# One Wine server for the whole run: each program then starts in a fraction of a second.
wine_server=$prefix
WINEPREFIX=$prefix wineserver -p || true  # already running is fine
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/win64 -j "$jobs" --output-on-failure || status=1
WINEPREFIX=$prefix wineserver -k || true
wine_server=""

if [ "$quick" = no ]; then
  stage "test win32 (in a virtual machine)"
  wait "$image_job" || true  # on failure the next step tries again and says why
  image_job=""
  grep -v '^/' build/vm-image.log || true
  disk=$(timeout 2400 tools/vm-prefix.sh) && tools/vm-run.sh --timeout 900 --disk "$disk" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 tests/win32_vm_test.py build/win32 build/native/vorkanth-cli || status=1
fi

stage ""
echo "== time of each stage:$times"
if [ "$status" -eq 0 ]; then echo "== all tests passed"; else echo "== some tests FAILED"; fi
exit "$status"
