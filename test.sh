#!/bin/sh
# Builds all three targets and runs every test: the native tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, the same tests with 32-bit addresses under qemu-i386, the text
# front end's threaded walk with ThreadSanitizer, the Windows tests under Wine in a virtual X
# display, and the 32-bit Windows build's tests in a virtual machine (this machine's kernel
# runs no 32-bit code). The releases users build (vorkanth-cli for Linux, the 32-bit Windows
# programs) are built as they get them.
usage="usage: ./test.sh [--quick | --only STAGE]

The stages, in this order, each after the builds it needs:
  tools            the test scripts' own tools (tools/until-silent.py)
  exports          the exports of both Windows builds
  packages         the downloads as users get them: made, checked, installed, removed
  native-sanitize  the native tests with AddressSanitizer and UndefinedBehaviorSanitizer
  native32         the native tests as 32-bit code under qemu-i386
  native-tsan      the threaded walk under ThreadSanitizer, over and over
  win64            the Windows tests under Wine
  win32-vm         the 32-bit Windows build's tests in a virtual machine

  --quick       every stage but win32-vm, for quick rounds; every run that counts is without it
  --only STAGE  that stage alone, with the builds it needs

Build output goes to build/logs/. The run ends with the time of each stage and the tests each
ctest stage skipped, and exits non-zero when anything failed."
set -e
cd "$(dirname "$0")"
all_stages="tools exports packages native-sanitize native32 native-tsan win64 win32-vm"
stages=""
case $1 in
  "") [ $# -ne 0 ] || stages=$all_stages ;;
  --quick) [ $# -ne 1 ] || stages=${all_stages% win32-vm} ;;
  --only) [ $# -ne 2 ] || case " $all_stages " in *" $2 "*) stages=$2 ;; esac ;;
  -h|--help) echo "$usage"; exit 0 ;;
esac
[ -n "$stages" ] || { echo "$usage" >&2; exit 64; }
tools/install-packages.sh

# Each stage begins with a line "== what"; however the run ends, the time each took is listed
# at the end, with the tests each ctest stage skipped.
times=""
skips=""
status=0
stage_name=""
stage() {  # NAME [WHAT]
  now=$(date +%s)
  [ -z "$stage_name" ] ||
    times="$times$(printf '\n   %4d s  %s' $((now - stage_started)) "$stage_name")"
  stage_name=$1
  stage_started=$now
  [ -z "$1" ] || echo "== $1${2:+: $2}"
}

# What this script starts ends with it, however it ends: a failed stage would otherwise leave
# the image job below running for many minutes, and the Wine server waiting for more.
image_job=""
wine_server=""
finished=no
finish() {
  code=$?
  set +e
  if [ -n "$image_job" ]; then
    # Its watchdog stops the image's own process group, and waits for its clean-up.
    kill -TERM "$image_job" 2>/dev/null
    wait "$image_job" 2>/dev/null
  fi
  [ -z "$wine_server" ] || WINEPREFIX=$wine_server wineserver -k 2>/dev/null
  [ "$finished" = yes ] || [ -z "$stage_name" ] || stage_name="$stage_name (stopped)"
  stage ""
  echo "== time of each stage:$times"
  [ -z "$skips" ] || echo "== tests skipped:$skips"
  if [ "$code" -eq 0 ]; then
    echo "== all tests passed"
  elif [ "$finished" = yes ]; then
    echo "== some builds or tests FAILED"
  else
    echo "== the run was stopped ($code)"
  fi
  exit "$code"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The virtual machine's image, made beside the builds where this machine has none yet (several
# minutes, most of them downloading); its stage waits for it. It is stopped only once it has
# written nothing for 15 minutes, a guard against a hang: its longest silent step, making the
# initial RAM disk, took 110 s beside another build (load 3.6 on 2 cores).
mkdir -p build/logs
case " $stages " in
  *" win32-vm "*) tools/until-silent.py 900 tools/vm-image.sh >build/logs/vm-image.log 2>&1 &
                  image_job=$! ;;
esac

# The presets each stage builds on.
needs() {
  case $1 in
    exports) echo win32 win64 ;;
    packages|win32-vm) echo native win32 ;;
    native-sanitize|native32|native-tsan|win64) echo "$1" ;;
  esac
}
wanted=""
for name in $stages; do wanted="$wanted $(needs "$name")"; done

# The builds, each logged to its file; one that fails shows the end of its log, and leaves
# out only the stages that need it.
failed_builds=""
jobs=$(nproc)
for preset in native native-sanitize native-tsan native32 win64 win32; do
  case " $wanted " in *" $preset "*) ;; *) continue ;; esac
  stage "build $preset"
  log=build/logs/build-$preset.log
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$log" 2>&1
  then
    tail -n 40 "$log"
    echo "== the build of $preset FAILED (all of it in $log)"
    failed_builds="$failed_builds $preset"
    status=1
  fi
done

# Whether a stage is to run; if so, its first line.
begin() {  # STAGE WHAT
  case " $stages " in *" $1 "*) ;; *) return 1 ;; esac
  for preset in $(needs "$1"); do
    case " $failed_builds " in
      *" $preset "*) stage "$1 (not run)" "the build of $preset failed"; return 1 ;;
    esac
  done
  stage "$1" "$2"
}

# ctest in a build folder; the names of the tests it skipped are kept for the end.
run_ctest() {  # STAGE BUILD-FOLDER [RUNNER...]
  ctest_stage=$1 folder=$2
  shift 2
  junit=$PWD/build/logs/ctest-$ctest_stage.xml
  rm -f "$junit"
  "$@" ctest --test-dir "$folder" -j "$jobs" --output-on-failure --output-junit "$junit" ||
    status=1
  skipped=$(python3 - "$junit" <<'EOF'
import sys
import xml.etree.ElementTree as tree
try:
    cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
    names = [case.get("name") for case in cases if case.find("skipped") is not None]
    print("%d%s" % (len(names), "".join("\n      " + name for name in names)))
except (OSError, tree.ParseError):
    print("unknown, ctest wrote no report")
EOF
)
  skips="$skips$(printf '\n   %s: %s' "$ctest_stage" "$skipped")"
}

if begin tools "the test scripts' own tools"; then
  python3 tests/until_silent_test.py || status=1
fi

if begin exports "the exports of both Windows builds"; then
  tools/check-exports.sh i686-w64-mingw32-objdump build/win32/vorkanth.exe || status=1
  tools/check-exports.sh x86_64-w64-mingw32-objdump build/win64/vorkanth.exe || status=1
fi

# The Windows zip and the Debian package from the release builds above, unpacked, checked by
# lintian, installed into a scratch root and removed again.
if begin packages "the downloads as users get them"; then
  if ./release.sh >build/logs/release.log 2>&1; then
    python3 tests/packages_test.py build/release || status=1
  else
    tail -n 40 build/logs/release.log
    echo "release.sh FAILED (all of it in build/logs/release.log)"
    status=1
  fi
fi

if begin native-sanitize "the native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
then
  run_ctest native-sanitize build/native-sanitize
fi

if begin native32 "the native tests as 32-bit code under qemu-i386"; then
  run_ctest native32 build/native32
fi

# The text front end's walk under ThreadSanitizer: its two test programs over and over, and
# vorkanth-cli with 1, 2 and 8 threads on a tree whose folders vanish and move while it walks,
# with the usual descriptors and with few.
# A report fails the run (halt_on_error makes the program exit at once, with status 66).
repeat_under_tsan() {  # TEST-PROGRAM REPEATS
  log=build/native-tsan/$1.log
  TSAN_OPTIONS=halt_on_error=1 "build/native-tsan/tests/$1" \
    --gtest_repeat="$2" --gtest_brief=1 >"$log" 2>&1 ||
    { tail -n 80 "$log"; echo "$1 failed under ThreadSanitizer (all of it in $log)"; return 1; }
}
if begin native-tsan "the threaded walk under ThreadSanitizer"; then
  repeat_under_tsan tree_walk_test 8 || status=1
  repeat_under_tsan survey_posix_test 30 || status=1
  TSAN_OPTIONS=halt_on_error=1 \
    python3 tests/walk_churn_test.py build/native-tsan/vorkanth-cli 30 || status=1
  # Once more with 40 descriptors: each walker keeps two folders open, so the walk reopens
  # closed ones, for itself and to hand their subfolders over, while they move.
  (ulimit -n 40 && TSAN_OPTIONS=halt_on_error=1 \
    python3 tests/walk_churn_test.py build/native-tsan/vorkanth-cli 10) || status=1
fi

if begin win64 "the Windows tests under Wine"; then
  prefix=$PWD/build/win64/wineprefix
  tools/wine-prefix.sh "$prefix"
  # One Wine server for the whole run: each program then starts in a fraction of a second.
  wine_server=$prefix
  WINEPREFIX=$prefix wineserver -p || true  # already running is fine
  run_ctest win64 build/win64 xvfb-run -a -s "-screen 0 1280x1024x24"
  WINEPREFIX=$prefix wineserver -k || true
  wine_server=""
fi

if begin win32-vm "the 32-bit Windows build's tests in a virtual machine"; then
  image_status=0
  wait "$image_job" || image_status=$?
  image_job=""
  grep '^vm-image:' build/logs/vm-image.log || true
  if [ "$image_status" -ne 0 ]; then
    tail -n 40 build/logs/vm-image.log
    echo "the virtual machine's image was not made (all of it in build/logs/vm-image.log)"
    status=1
  else
    disk=$(tools/vm-prefix.sh) && tools/vm-run.sh --disk "$disk" \
      xvfb-run -a -s "-screen 0 1280x1024x24" \
      python3 tests/win32_vm_test.py build/win32 build/native/vorkanth-cli || status=1
  fi
fi

finished=yes
exit "$status"
