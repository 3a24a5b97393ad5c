#!/usr/bin/env bash
# The Wine prefix of the tests: one per Windows build, booted once, its
# server kept running between the tests' Wine processes. TAVSAT_WINE_ARCH=32
# picks the 32-bit build (build-win32) and Wine's 32-bit loader; the default is
# the 64-bit build (build-win). TAVSAT_WINEPREFIX names another prefix.
# Sourced by run.sh; run directly as `prefix.sh up` or `prefix.sh down`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ "${TAVSAT_WINE_ARCH:-64}" = 32 ]; then
  build=build-win32
  WINE_LOADER=/usr/lib/wine/wine
else
  build=build-win
  WINE_LOADER=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
export WINEPREFIX=${TAVSAT_WINEPREFIX:-$root/$build/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Boots the prefix once (parallel callers wait for the first), then makes
# sure its server runs. The first Wine process starts services that keep its
# output open, so a warm-up with its output discarded goes first.
wine_prefix_up() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tavsat-ready" ]; then
      "$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true
      wineboot -i >/dev/null 2>&1 </dev/null 9>&-
      # The server of the boot cannot start the HTTP service (its start
      # times out and locks the service database): the tests get a new one.
      "$WINESERVER" -k >/dev/null 2>&1 </dev/null 9>&- || true
      timeout 30 "$WINESERVER" -w >/dev/null 2>&1 </dev/null 9>&- || true
      touch "$WINEPREFIX/.tavsat-ready"
    fi
    # A server that starts now gets its services from the warm-up.
    if "$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&-; then
      "$WINE_LOADER" cmd.exe /c exit >/dev/null 2>&1 </dev/null 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Waits for the server to be gone: a server that is still going away when the
# next run starts one can leave that run's first Wine process hanging.
wine_prefix_down() {
  [ -d "$WINEPREFIX" ] || return 0
  "$WINESERVER" -k >/dev/null 2>&1 || true
  timeout 30 "$WINESERVER" -w >/dev/null 2>&1 || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    up) wine_prefix_up ;;
    down) wine_prefix_down ;;
    *) echo "usage: prefix.sh up|down" >&2; exit 64 ;;
  esac
fi
