#!/usr/bin/env bash
# Round trips through the three Windows DLLs under Wine against the Linux
# tavsat-emu, each by turns with a bare Windows client on the same port (and
# TAVSAT64.dll also with the fixed time limits of the original table), then
# the Linux library beside its bare client. Usage: wine-bench.sh LINUX_BUILD WIN_BUILD [RUNS]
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
  for p in "$win/wine-prefix" "$here/build-win32/wine-prefix"; do rm -f "$p/dosdevices/com61" "$p/dosdevices/com62"; done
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

# The three Windows builds: folder, DLL, Wine's bitness.
targets=("$win|TAVSAT64.dll|64")
for conv in stdcall cdecl; do
  [ -f "$here/build-win32/$conv/bench/wine_roundtrip.exe" ] && targets+=("$here/build-win32/$conv|TAVSAT32.dll|32")
done

# The prefix of a bitness, with both emulators linked into it.
use_prefix() {
  if [ "$1" = 32 ]; then
    export WINEPREFIX=$here/build-win32/wine-prefix WINE_LOADER=/usr/lib/wine/wine
    TAVSAT_WINE_ARCH=32 bash "$here/tools/wine/prefix.sh" up
  else
    export WINEPREFIX=$win/wine-prefix WINE_LOADER=$(command -v wine64 || echo /usr/lib/wine/wine64)
    bash "$here/tools/wine/prefix.sh" up
  fi
  for com in 61 62; do ln -sfn "$(awk '{print $2}' "$work/emu$com.out")" "$WINEPREFIX/dosdevices/com$com"; done
}

# Each row's sessions start at a number of their own: the device refuses a
# session that repeats one of its last 100.
first=1
next_first() { first=$((first + 10000)); }
measure() { "$WINE_LOADER" "$bench" "$@" "$first" | tr -d '\r'; next_first; }
print_row() { printf '%-44s %10s %10s %10s\n' "$label, $1" "$2" "$3" "$4"; }
row() { read -r m a c < <(measure "$@"); print_row "$where" "$m" "$a" "$c"; }
# The DLL and the bare client by turns in one process: the bare client's row, then the DLL's.
# The small call's row also gives the DLL's median beside the bare
# client's plus 2 ms, against its goal of 1.5.
pair_rows() {
  local rows
  mapfile -t rows < <(measure pair "$@")
  print_row "bare client" ${rows[0]}
  print_row "$dll" ${rows[1]}
  [ "$3" = small ] || return 0
  read -r bare _ <<<"${rows[0]}"
  read -r lib _ <<<"${rows[1]}"
  awk -v l="$lib" -v b="$bare" 'BEGIN { printf "  %-42s %10.2f   (goal: at most 1.5)\n", "the DLL / (bare client + 2 ms)", l / (b + 2) }'
}

# Win32 calls per call, counted in Wine's relay trace of the calls that the
# DLL (or the bare client) makes: a warm-up run, then the same with more calls.
relay_module() {
  "$WINE_LOADER" reg add 'HKCU\Software\Wine\Debug' /v RelayFromInclude /t REG_SZ /d "$1" /f >/dev/null 2>&1
  "$WINE_LOADER" reg delete 'HKCU\Software\Wine\Debug' /v RelayFromExclude /f >/dev/null 2>&1 || true
}
relay_off() { "$WINE_LOADER" reg delete 'HKCU\Software\Wine\Debug' /f >/dev/null 2>&1 || true; }
count() {
  local calls=$1; shift
  WINEDEBUG=+relay "$WINE_LOADER" "$bench" "$@" 1 "$first" >/dev/null 2>"$work/relay-base.txt"; next_first
  WINEDEBUG=+relay "$WINE_LOADER" "$bench" "$@" $((calls + 1)) "$first" >/dev/null 2>"$work/relay-more.txt"; next_first
  python3 "$here/bench/relay_counts.py" "$work/relay-base.txt" "$work/relay-more.txt" "$calls"
}

for target in "${targets[@]}"; do
  IFS='|' read -r folder dll bits <<<"$target"
  use_prefix "$bits"
  bench=$folder/bench/wine_roundtrip.exe
  name=$(basename "$folder")/$dll
  echo
  # A prefix's server that has just started is busy for some seconds with
  # its services, and a Log folder that has just changed is listed on every
  # call: a run that is not counted and a pause let both settle, as a till's
  # have between its calls.
  use_port 61
  measure pair "$folder/$dll" COM61 small "$runs" >/dev/null
  sleep 3
  printf '%-44s %10s %10s %10s\n' "$name under Wine ($runs runs; big: $((runs / 10)); $(nproc) cores)" "median ms" "mean ms" "CPU ms"
  for kind in small big sale; do
    n=$((runs / 10)); com=61
    case $kind in
      small) n=$runs; label="ConsultarSAT round trip" ;;
      big) com=62; label="4 MiB reply" ;;
      sale) label="1.5 MB sale command" ;;
    esac
    use_port "$com"
    pair_rows "$folder/$dll" "COM$com" "$kind" "$n"
    [ "$bits" = 64 ] && { where="fixed time limits"; row dll "$folder/bench/literal/$dll" "$kind" "$n"; }
  done
  # A till's first day: each run in a fresh folder whose Log folder the
  # run's first call makes, measured at once.
  label="ConsultarSAT round trip, young Log folder"
  for young in 1 2 3; do
    mkdir "$work/young-$bits-$young" && cd "$work/young-$bits-$young"
    use_port 61
    pair_rows "$folder/$dll" COM61 small "$runs"
    cd "$work"
  done
  echo "Win32 calls (relay trace):"
  # ConsultarSAT is counted in a folder of its own whose Log folder has not
  # changed for a few seconds, as a till's has between its calls (the rows
  # above rotated the logs just now).
  mkdir -p "$work/count-$bits" && cd "$work/count-$bits"
  use_port 61
  relay_module "${dll%.dll}"
  "$WINE_LOADER" "$bench" dll "$folder/$dll" small 1 "$first" >/dev/null 2>&1; next_first
  sleep 3
  echo "  ConsultarSAT, $dll:  $(count 10 dll "$folder/$dll" small)"
  cd "$work"
  relay_module wine_roundtrip.exe
  echo "  ConsultarSAT, bare client:  $(count 10 bare COM61 small)"
  use_port 62
  relay_module "${dll%.dll}"
  echo "  4 MiB reply, $dll:  $(count 3 dll "$folder/$dll" big)"
  relay_module wine_roundtrip.exe
  echo "  4 MiB reply, bare client:  $(count 3 bare COM62 big)"
  relay_off
done

echo
echo "resident size of a till process under Wine (the DLL reserves three 10 MiB buffers):"
for target in "$win|TAVSAT64.dll|64" "$here/build-win32/stdcall|TAVSAT32.dll|32"; do
  IFS='|' read -r folder dll bits <<<"$target"
  [ -f "$folder/$dll" ] || continue
  use_prefix "$bits"
  echo "  $(basename "$folder")/$dll:"
  "$WINE_LOADER" "$folder/bench/wine_memory.exe" "$folder/$dll" COM61 COM62 | tr -d '\r' | sed 's/^/    /'
done

echo
echo "on Linux, the same machine:"
"$linux/bench/wire_bench" "$runs"
