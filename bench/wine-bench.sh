#!/usr/bin/env bash
# Round trips through TAVSAT64.dll under Wine against the Linux tavsat-emu,
# with the library's time limits and with the fixed ones of the original
# table, beside a bare Windows client on the same port and beside the Linux
# library beside its bare client. Usage: wine-bench.sh LINUX_BUILD WIN_BUILD [RUNS]
set -euo pipefail
linux=$(cd "${1:-build}" && pwd)
win=$(cd "${2:-build-win}" && pwd)
runs=${3:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tools/wine/prefix.sh"
wine_prefix_up

work=$(mktemp -d /tmp/tavsat-wine-bench-XXXXXX)
export TAVSAT_PORTS_DIR=$work/ports
emus=()
cleanup() {
  for p in "${emus[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/com61" "$WINEPREFIX/dosdevices/com62"
  rm -rf "$work"
}
trap cleanup EXIT

# COM61 answers as a device, COM62 with 4 MiB replies; each is linked into
# the prefix under its own name.
start_emulator() {
  local com=$1; shift
  "$linux/tavsat-emu" --com "$com" "$@" >"$work/emu$com.out" &
  emus+=($!)
  for _ in $(seq 50); do [ -s "$work/emu$com.out" ] && break; sleep 0.1; done
  ln -sfn "$(awk '{print $2}' "$work/emu$com.out")" "$WINEPREFIX/dosdevices/com$com"
}
start_emulator 61
start_emulator 62 --reply-size 4194304
cd "$work"

use_port() { printf '[SAT_EMULATOR]\nSerialPortWindows=COM%s\nEnable=1\n[LOG]\nLogMode=1\n' "$1" >SAT.ini; }
measure() { "$WINE_LOADER" "$win/bench/wine_roundtrip.exe" "$@" | tr -d '\r'; }

# Each row's sessions start at a number of their own: the device refuses a
# session that repeats one of its last 100.
first=1
row() { read -r m a c < <(measure "$@" "$first"); first=$((first + 10000)); printf '%-40s %10s %10s %10s\n' "$label, $where" "$m" "$a" "$c"; }
printf '%-40s %10s %10s %10s\n' "under Wine ($runs runs; big frames: $((runs / 10)))" "median ms" "mean ms" "CPU ms"
for kind in small big sale; do
  n=$((runs / 10)); com=61
  case $kind in
    small) n=$runs; label="ConsultarSAT round trip" ;;
    big) com=62; label="4 MiB reply" ;;
    sale) label="1.5 MB sale command" ;;
  esac
  use_port "$com"
  where="bare client"; row bare "COM$com" "$kind" "$n"
  where="TAVSAT64.dll"; row dll "$win/TAVSAT64.dll" "$kind" "$n"
  where="fixed time limits"; row dll "$win/bench/literal/TAVSAT64.dll" "$kind" "$n"
done

echo
echo "resident size of a till process under Wine (the DLL reserves three 10 MiB buffers):"
for dll in "$win/TAVSAT64.dll" "$here/build-win32/stdcall/TAVSAT32.dll"; do
  [ -f "$dll" ] || continue
  bench=$(dirname "$dll")/bench/wine_memory.exe
  loader=$WINE_LOADER
  case "$dll" in *TAVSAT32.dll) loader=/usr/lib/wine/wine; export WINEPREFIX=$here/build-win32/wine-prefix
    TAVSAT_WINE_ARCH=32 bash "$here/tools/wine/prefix.sh" up
    ln -sfn "$(awk '{print $2}' "$work/emu61.out")" "$WINEPREFIX/dosdevices/com61"
    ln -sfn "$(awk '{print $2}' "$work/emu62.out")" "$WINEPREFIX/dosdevices/com62" ;;
  esac
  echo "  $(basename "$(dirname "$dll")")/$(basename "$dll"):"
  "$loader" "$bench" "$dll" COM61 COM62 | tr -d '\r' | sed 's/^/    /'
done

echo
echo "on Linux, the same machine:"
"$linux/bench/wire_bench" "$runs"
