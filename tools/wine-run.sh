#!/bin/sh
# Runs a Windows program under Wine in the given prefix, preparing the prefix on first use.
#   tools/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# The program's exit code and output come through. Used by CTest as the emulator of the
# Windows builds.
set -e
prefix=$1
shift
"$(dirname "$0")/wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"

# Wine's helper processes (the server, the desktop process) outlive the program and inherit
# its output. Through a pipe they would keep the reader waiting for the end, so the output
# goes through files, and each is passed on once the program has ended.
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
wine "$@" >"$output" 2>"$errors" </dev/null || status=$?
cat "$output"
cat "$errors" >&2
exit "$status"
