#!/bin/sh
# Builds Vorkanth and surveys a folder (default: the current one) with vorkanth-cli.
#   ./run.sh [FOLDER]
set -e
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/install-packages.sh"
(cd "$here" && cmake --preset native >/dev/null &&
  cmake --build --preset native -j "$(nproc)" --target vorkanth-cli >/dev/null)
exec "$here/build/native/vorkanth-cli" "$@"
