#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix, which is made and
# served on first use: TAVSAT_WINEPREFIX, by default build-win/wine-prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/prefix.sh"
wine_prefix_up
exec "$WINE64" "$@"
