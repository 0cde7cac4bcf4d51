#!/bin/sh
# Checks that a build of vorkanth.exe exports its window and dialog procedures under their
# plain names, without stdcall decoration, and nothing else:   tools/check-exports.sh OBJDUMP EXE
set -e
exports=$("$1" -p "$2" | sed -n '/Ordinal\/Name Pointer/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
expected=$(printf 'AboutDlgProc\nTargetDlgProc\nWndProc')
if [ "$exports" != "$expected" ]; then
  echo "$2 exports: $(echo $exports); expected: $(echo $expected)" >&2
  exit 1
fi
echo "$2 exports: $(echo $exports)"
