#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix, which is made and
# served on first use. `run.sh --32 PROGRAM ...` runs a 32-bit program of
# build-win32; without it, a program of build-win.
set -euo pipefail
if [ "${1:-}" = --32 ]; then
  export TAVSAT_WINE_ARCH=32
  shift
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/prefix.sh"
wine_prefix_up
exec "$WINE_LOADER" "$@"
