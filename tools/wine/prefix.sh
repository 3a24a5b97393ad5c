#!/usr/bin/env bash
# The Wine prefix of the tests: one per build, booted once, its server kept
# running between the tests' Wine processes. Sourced by run.sh; run directly
# as `prefix.sh up` or `prefix.sh down`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${TAVSAT_WINEPREFIX:-$root/build-win/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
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
      touch "$WINEPREFIX/.tavsat-ready"
    fi
    # A server that starts now gets its services from the warm-up.
    if "$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&-; then
      "$WINE64" cmd.exe /c exit >/dev/null 2>&1 </dev/null 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
}

wine_prefix_down() { "$WINESERVER" -k >/dev/null 2>&1 || true; }

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    up) wine_prefix_up ;;
    down) wine_prefix_down ;;
    *) echo "usage: prefix.sh up|down" >&2; exit 64 ;;
  esac
fi
