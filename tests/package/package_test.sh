#!/usr/bin/env bash
# The library as a Linux till installs it. package_test.sh MODE BUILD SOURCE [CC TOOLCHAIN]:
#   install  cmake --install into a scratch prefix: the layout, and the C
#            example built through the CMake package and through pkg-config,
#            run against the installed emulator;
#   deb      the Debian package: its contents, lintian without errors, and the
#            C and Python examples built and run from the package unpacked
#            into a scratch root with dpkg -x;
#   tarball  the package built from a release tarball extracted with umask
#            002: its control files have Debian's modes, and lintian finds no
#            error, whatever the source files' modes;
#   udev     the udev rule: its syntax and what it does, and udevadm verify
#            where systemd has it;
#   service  the package installed on this machine (root only, never over an
#            installed tavsat): its hub started from the unit's own command
#            line and settings file, then purged, and nothing of it left.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavsat-package-XXXXXX")
emu_pid=
cleanup() {
  if [ -n "$emu_pid" ]; then kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
has() { [ -e "$1" ] || fail "missing $1"; }

# BUILD's C compiler and toolchain file (none for a native build): a cross
# build's examples are built with them, and run under qemu-user through binfmt.
cc=${4:-cc}
toolchain=${5:-}
toolchain_flags=()
[ -z "$toolchain" ] || toolchain_flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

# The Debian architecture of an ELF file's machine.
deb_arch_of() {
  case $(readelf -h "$1" | sed -n 's/^ *Machine: *//p') in
    "Advanced Micro Devices X86-64") echo amd64 ;;
    AArch64) echo arm64 ;;
    ARM) echo armhf ;;
    "Intel 80386") echo i386 ;;
    *) echo unknown ;;
  esac
}

# Starts emulator BIN on a pty linked at $work/till/sat, and a till folder
# whose SAT.ini names that link as the emulator's port.
start_till() {
  mkdir -p "$work/till"
  export TAVSAT_PORTS_DIR=$work/ports
  "$1" --com 7 --link "$work/till/sat" > "$work/emu.out" &
  emu_pid=$!
  for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
  [ -s "$work/emu.out" ] || fail "the emulator did not start"
  printf '[SAT_EMULATOR]\nSerialPortLinux=%s\nEnable=1\n' "$work/till/sat" > "$work/till/SAT.ini"
}

# Runs a program in the till folder; it must print the emulator's ConsultarSAT reply.
expect_in_operation() {
  local out
  out=$(cd "$work/till" && "$@") || fail "$* exited $?: $out"
  grep -q "08000" <<< "$out" || fail "$*: no 08000 in: $out"
  echo "$out" | sed 's/^/  /'
}

# The hub of the package, in the till folder, asked by curl as a till asks it.
expect_hub_in_operation() {  # HUB LIBDIR
  (cd "$work/till" && exec env TAVSAT_CODE=12345678 LD_LIBRARY_PATH="$2" "$1" --port 0 --state "$work/hub" > "$work/hub.out") &
  hub_pid=$!
  for _ in $(seq 50); do [ -s "$work/hub.out" ] && break; sleep 0.1; done
  local url
  url=$(sed -n 's/.* listening on //p' "$work/hub.out")
  [ -n "$url" ] || fail "the hub did not start"
  expect_in_operation curl -s -d numero_caixa=1 "$url/hub/v1/consultarsat"
  kill "$hub_pid"
  wait "$hub_pid" || true
}

check_layout() {  # ROOT LIBDIR
  local root=$1 libdir=$2
  for f in "$libdir/libtavsat.so.2.0.0" "$libdir/libtavsat.so.2" "$libdir/libtavsat.so" "$root/include/tavsat.h" \
           "$libdir/pkgconfig/tavsat.pc" "$libdir/cmake/tavsat/tavsatConfig.cmake" \
           "$libdir/cmake/tavsat/tavsatConfigVersion.cmake" "$root/bin/tavsat-cli" "$root/bin/tavsat-emu" \
           "$root/lib/udev/rules.d/60-tavsat.rules" "$libdir/libtavsat-extrato.so.2" "$root/include/tavsat_extrato.h" \
           "$root/bin/tavsat-extrato" "$libdir/libtavsat-extrato-pages.so.2" "$root/bin/tavsat-hub" \
           "$root/lib/systemd/system/tavsat-hub.service"; do has "$f"; done
  readelf -d "$libdir/libtavsat-extrato.so.2" | grep -q 'SONAME.*\[libtavsat-extrato.so.2\]' || fail "libtavsat-extrato has no SONAME"
  readelf -d "$libdir/libtavsat.so.2.0.0" | grep -q 'SONAME.*\[libtavsat.so.2\]' || fail "SONAME is not libtavsat.so.2"
  [ "$(readlink "$libdir/libtavsat.so")" = libtavsat.so.2 ] || fail "libtavsat.so does not point at libtavsat.so.2"
  if command -v python3 > /dev/null; then
    has "$root/share/man/man1/tavsat-cli.1.gz"
    has "$root/share/man/man1/tavsat-emu.1.gz"
    has "$root/share/man/man3/tavsat.3.gz"
    # The vault, where this build has PostgreSQL's client, with its page.
    if [ -e "$build/tavsat-vault" ]; then
      has "$root/bin/tavsat-vault"
      zcat "$root/share/man/man1/tavsat-vault.1.gz" | grep -q "report" || fail "tavsat-vault's manual page lacks its commands"
    fi
    zcat "$root/share/man/man1/tavsat-emu.1.gz" | grep -q "stale.*reply" || fail "the emulator's manual page lacks its options"
    # Each page as man reads it: the tools' with their exit status and the
    # others named; the library's with its synopsis.
    if command -v man > /dev/null; then
      for page in "$root"/share/man/man1/tavsat-*.1.gz; do
        text=$(MANWIDTH=100 man -l "$page" 2> /dev/null)
        for section in "EXIT STATUS" "SEE ALSO"; do
          grep -q "^$section" <<< "$text" || fail "$page has no $section"
        done
      done
      MANWIDTH=200 man -l "$root/share/man/man3/tavsat.3.gz" 2> /dev/null | grep -q "char\* EnviarDadosVenda(int numeroSessao" ||
        fail "tavsat(3) has no synopsis of the functions"
    fi
  fi
}

# Builds the Debian package of BUILD into $work/deb and checks it with
# lintian (unless told nolint).
build_deb() {
  (cd "$1" && cpack -G DEB -B "$work/deb" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/deb/tavsat_*.deb)
  if [ "${2:-}" = nolint ]; then
    return
  elif command -v lintian > /dev/null; then
    lintian --allow-root "$deb" > "$work/lintian.txt" 2>&1 || true
    cat "$work/lintian.txt"
    ! grep -q '^E:' "$work/lintian.txt" || fail "lintian found errors"
  else
    echo "lintian is not installed: the package is not checked by it"
  fi
}

case $mode in
  install)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" > /dev/null
    check_layout "$prefix" "$prefix/lib"
    start_till "$prefix/bin/tavsat-emu"
    cmake -S "$src/examples/c" -B "$work/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" "${toolchain_flags[@]}" > /dev/null
    cmake --build "$work/example-cmake" > /dev/null
    expect_in_operation env LD_LIBRARY_PATH="$prefix/lib" "$work/example-cmake/sat_status" 101
    cp -r "$src/examples/c" "$work/example-make"
    PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$work/example-make" CC="$cc" > /dev/null
    # Run as a user runs it after make install PREFIX=...: no LD_LIBRARY_PATH.
    expect_in_operation env -u LD_LIBRARY_PATH "$work/example-make/sat_status" 102
    expect_in_operation env -u LD_LIBRARY_PATH "$work/example-cmake/sat_status" 103
    # So do the programs, from the prefix's own lib folder (a cross build's
    # also need the target's packages, which only its build tree names: there
    # their run path is read instead); the unit starts the prefix's hub.
    for tool in tavsat-cli tavsat-emu tavsat-doctor tavsat-extrato tavsat-hub; do
      readelf -d "$prefix/bin/$tool" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib\]' || fail "$tool has no run path to $prefix/lib"
      [ -n "$toolchain" ] || env -u LD_LIBRARY_PATH "$prefix/bin/$tool" --version > /dev/null 2>&1 ||
        fail "$tool does not start from $prefix"
    done
    grep -qx "ExecStart=$prefix/bin/tavsat-hub --state /var/lib/tavsat-hub" "$prefix/lib/systemd/system/tavsat-hub.service" ||
      fail "the installed unit does not start $prefix/bin/tavsat-hub"
    ;;
  deb)
    build_deb "$build"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "no libc6 dependency computed"
    root=$work/root
    dpkg -x "$deb" "$root"
    arch=$(deb_arch_of "$root/usr/lib/libtavsat.so.2")
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package's architecture is not $arch, its library's"
    check_layout "$root/usr" "$root/usr/lib"
    # In the system's folders the programs carry no run path.
    for tool in "$root"/usr/bin/tavsat-*; do
      ! readelf -d "$tool" | grep -q -E 'RUNPATH|RPATH' || fail "$tool carries a run path in the package"
    done
    start_till "$root/usr/bin/tavsat-emu"
    flags=$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags --libs tavsat)
    # shellcheck disable=SC2086
    "$cc" -Wall -Wextra -o "$work/sat_status" "$src/examples/c/sat_status.c" $flags
    expect_in_operation env LD_LIBRARY_PATH="$root/usr/lib" "$work/sat_status" 201
    if [ "$arch" = "$(deb_arch_of "$(python3 -c "import os, sys; print(os.path.realpath(sys.executable))")")" ]; then
      expect_in_operation env TAVSAT_LIBRARY="$root/usr/lib/libtavsat.so.2" python3 "$src/examples/python/sat_status.py" 202
    else
      echo "the Python example is not run: this machine's Python cannot load a library for $arch"
    fi
    # A cross build's target libraries that the host cannot install beside its
    # own (libzint, which the hub's receipts need) stand in for the package's
    # dependencies.
    target_libs=$(ls -d "$build"/target-debs/usr/lib "$build"/target-debs/usr/lib/*/ 2>/dev/null | tr '\n' ':' || true)
    expect_hub_in_operation "$root/usr/bin/tavsat-hub" "$root/usr/lib:$target_libs"
    ;;
  tarball)
    # The source files as they stand, group-writable as git archive writes a
    # release tarball, extracted the way a user with umask 002 does.
    # In a tree that is itself a release tarball (no git), its files are
    # taken as they stand, without the build folders.
    mkdir "$work/src"
    if git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
      (cd "$src" && git ls-files -z -co --exclude-standard | tar -c --null -T - --ignore-failed-read --mode=g+w)
    else
      (cd "$src" && tar -c --exclude=./.git --exclude='./build' --exclude='./build-*' --mode=g+w .)
    fi | (cd "$work/src" && umask 002 && tar -x --no-same-permissions)
    [ "$(stat -c %a "$work/src/packaging/triggers")" = 664 ] || fail "the tarball's files are not group-writable"
    [ -z "$toolchain" ] || toolchain_flags=(-DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/$(basename "$toolchain")")
    # Built unoptimised, the quickest: only the package's files and their modes are looked at.
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE= -DTAVSAT_TESTS=OFF -DTAVSAT_BENCH=OFF \
      "${toolchain_flags[@]}" \
      > "$work/cmake.log" || { cat "$work/cmake.log"; fail "cmake"; }
    cmake --build "$work/build" > "$work/build.log" || { tail -30 "$work/build.log"; fail "build"; }
    build_deb "$work/build"
    modes=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '$6 != "./" { print $1, $6 }')
    echo "$modes" | sed 's/^/  /'
    ! grep -Ev '^-rw-r--r-- |^-rwxr-xr-x ' <<< "$modes" || fail "control files with other modes than 0644 and 0755"
    ;;
  udev)
    rules=$src/packaging/60-tavsat.rules
    python3 "$src/tests/package/check_udev_rules.py" "$rules" || fail "the udev rule"
    if udevadm verify --help > /dev/null 2>&1; then
      udevadm verify "$rules" || fail "udevadm verify"
    else
      echo "udevadm verify is not in this systemd: the rule's syntax was checked by check_udev_rules.py"
    fi
    ;;
  service)
    [ "$(id -u)" = 0 ] || { echo "service: skipped, it installs the package and needs root"; exit 77; }
    if dpkg-query -W -f '${Status}' tavsat 2> /dev/null | grep -q ' installed$'; then
      echo "service: skipped, tavsat is installed on this machine"
      exit 77
    fi
    build_deb "$build" nolint
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
      { echo "service: skipped, the package is not for this machine's architecture"; exit 77; }
    purge() { dpkg --purge tavsat > "$work/purge.log" 2>&1; }
    trap 'purge || true; cleanup' EXIT
    dpkg -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
    env_file=/etc/tavsat-hub/environment
    [ "$(stat -c %a "$env_file")" = 600 ] || fail "$env_file is not mode 0600"
    grep -qx 'TAVSAT_CODE=' "$env_file" || fail "$env_file has no TAVSAT_CODE= line to fill in"
    for f in README.md.gz replies.md.gz examples/SAT.ini examples/python/tavsat.py examples/c/sat_status.c \
             examples/sales/sale-one-item.xml; do has "/usr/share/doc/tavsat/$f"; done
    # The shop enables the hub, as the README says.
    unit=/lib/systemd/system/tavsat-hub.service
    wants=/etc/systemd/system/multi-user.target.wants/tavsat-hub.service
    systemctl enable tavsat-hub.service > /dev/null 2>&1 || { mkdir -p "${wants%/*}" && ln -sf "$unit" "$wants"; }
    [ -L "$wants" ] || fail "systemctl enable made no link"
    # The hub as systemd starts it: the unit's command line, in its working
    # folder (its state folder, which systemd makes), with its settings file.
    exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
    workdir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
    [ "$(sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$unit")" = "$env_file" ] || fail "the unit reads no $env_file"
    mkdir -p "$workdir"
    export TAVSAT_PORTS_DIR=$work/ports
    /usr/bin/tavsat-emu --com 7 --activated --code 12345678 --link "$work/sat" > "$work/emu.out" &
    emu_pid=$!
    for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
    sed -e '/^\[SAT_EMULATOR\]/,/^\[/ { s|^SerialPortLinux=.*|SerialPortLinux='"$work/sat"'|; s/^Enable=.*/Enable=1/; }' \
      /usr/share/doc/tavsat/examples/SAT.ini > "$workdir/SAT.ini"
    start_service_hub() {
      # shellcheck disable=SC2086
      (set -a && . "$env_file" && cd "$workdir" && exec $exec_start --port 0 > "$work/hub.out" 2> "$work/hub.err") &
      hub_pid=$!
      for _ in $(seq 50); do [ -s "$work/hub.out" ] && break; sleep 0.1; done
      url=$(sed -n 's/.* listening on //p' "$work/hub.out")
      [ -n "$url" ] || { cat "$work/hub.err"; fail "the service's hub did not start"; }
    }
    stop_service_hub() { kill "$hub_pid"; wait "$hub_pid" || true; : > "$work/hub.out"; }
    start_service_hub
    grep -q 'no activation code' "$work/hub.err" || fail "the hub without a code did not say so: $(cat "$work/hub.err")"
    stop_service_hub
    sed -i 's/^TAVSAT_CODE=$/TAVSAT_CODE=12345678/' "$env_file"
    start_service_hub
    out=$(curl -s -d numero_caixa=1 "$url/hub/v1/consultarstatusoperacional")
    grep -q '"retorno":"[0-9]*|10000|' <<< "$out" || fail "the service's hub did not reach the device with its code: $out"
    ! grep -q 'no activation code' "$work/hub.err" || fail "the hub with its code said it has none"
    stop_service_hub
    purge || { cat "$work/purge.log"; fail "dpkg --purge"; }
    ! dpkg -L tavsat > /dev/null 2>&1 || fail "dpkg still knows the package's files"
    for left in "$wants" /etc/systemd/system/tavsat-hub.service /etc/tavsat-hub /var/lib/tavsat-hub \
                /var/lib/private/tavsat-hub /usr/bin/tavsat-hub "$unit" /usr/share/doc/tavsat; do
      [ ! -e "$left" ] && [ ! -L "$left" ] || fail "purged, but $left is left"
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "$mode: passed"
