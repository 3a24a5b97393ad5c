#!/usr/bin/env bash
# mingw-receipt-libs.sh TRIPLET PREFIX: the receipt's code libraries for
# Windows (libqrencode and zint), cross-built from Debian's own sources into
# PREFIX as static libraries: Debian ships neither for mingw-w64.
#
# The sources come through apt from the Debian archive the machine already
# uses: each file's SHA-256 is checked against the archive's signed index
# before it is unpacked, and Debian's patches are applied where the archive
# serves them.
set -euo pipefail
triplet=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)
cache=${TAVSAT_SOURCE_CACHE:-$here/../.deps/debian-src}
packages=(qrencode zint)
[ -f "$prefix/.built" ] && exit 0
say() { echo "mingw-receipt-libs: $*" >&2; }

# A source-only apt setup of its own, beside the system's: the machine's
# sources stay as they are.
apt_options() {
  echo -o "Dir::Etc::SourceList=$cache/apt/debian.sources" -o "Dir::Etc::SourceParts=$cache/apt/none" \
    -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache" -o "Debug::NoLocking=1"
}

index_sources() {
  [ -f "$cache/apt/.updated" ] && return 0
  mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache" "$cache/apt/none"
  local uris suites
  uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  suites=$(sed -n 's/^Suites: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  {
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' \
      "${uris:-http://deb.debian.org/debian}" "${suites:-bookworm bookworm-updates}"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
  } > "$cache/apt/debian.sources"
  # shellcheck disable=SC2046
  apt-get -qq $(apt_options) update || { say "the Debian archive's source index cannot be read"; exit 1; }
  touch "$cache/apt/.updated"
}

# Downloads PKG's files into the cache, each checked against its SHA-256;
# prints the folder the upstream source is unpacked in, patched.
fetch() {
  local pkg=$1 dir="$cache/$1" line url file sum tree
  if [ ! -f "$dir/.unpacked" ]; then
    index_sources
    rm -rf "$dir" && mkdir -p "$dir/files"
    # shellcheck disable=SC2046
    apt-get -qq $(apt_options) source --print-uris "$pkg" | grep "^'" > "$dir/uris" ||
      { say "no source of $pkg in the Debian archive"; exit 1; }
    grep -v "\.dsc' " "$dir/uris" | while read -r line; do
      url=$(echo "$line" | cut -d"'" -f2)
      file=$(echo "$line" | awk '{ print $2 }')
      sum=$(echo "$line" | sed -n 's/.*SHA256:\([0-9a-f]*\).*/\1/p')
      if ! curl -fsS --retry 3 -o "$dir/files/$file" "$url"; then
        case "$file" in
          *.debian.tar.*) say "the archive does not serve $file: $pkg is built from its upstream source alone"; rm -f "$dir/files/$file"; continue ;;
          *) say "cannot download $file"; exit 1 ;;
        esac
      fi
      echo "$sum  $dir/files/$file" | sha256sum -c --quiet - || { say "$file does not match the archive's index"; exit 1; }
    done
    mkdir -p "$dir/tree"
    tar -xf "$(ls "$dir"/files/*.orig.tar.*)" -C "$dir/tree" --strip-components=1
    if ls "$dir"/files/*.debian.tar.* >/dev/null 2>&1; then
      tar -xf "$(ls "$dir"/files/*.debian.tar.*)" -C "$dir/tree"
      if [ -f "$dir/tree/debian/patches/series" ]; then
        grep -v '^ *#' "$dir/tree/debian/patches/series" | awk 'NF { print $1 }' | while read -r patch; do
          patch -s -p1 -d "$dir/tree" < "$dir/tree/debian/patches/$patch" || { say "$pkg: $patch does not apply"; exit 1; }
        done
      fi
    fi
    touch "$dir/.unpacked"
  fi
  tree="$dir/tree"
  echo "$tree"
}

# One target of a library's own CMake build, for the Windows target.
build() {
  local source=$1 work=$2 target=$3
  shift 3
  cmake -Wno-dev -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-$arch.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -DCMAKE_FIND_ROOT_PATH="/usr/$triplet;$prefix" "$@" >/dev/null
  cmake --build "$work" --target "$target" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
}

case "$triplet" in
  x86_64-w64-mingw32) arch=x86_64 ;;
  i686-w64-mingw32) arch=i686 ;;
  *) say "no such target: $triplet"; exit 1 ;;
esac
for pkg in "${packages[@]}"; do fetch "$pkg" >/dev/null; done
work="$prefix/work"
rm -rf "$prefix" && mkdir -p "$prefix/include" "$prefix/lib"

build "$(fetch qrencode)" "$work/qrencode" qrencode -DWITH_TOOLS=NO -DWITHOUT_PNG=YES -DBUILD_SHARED_LIBS=NO
cp "$(fetch qrencode)/qrencode.h" "$prefix/include/"
cp "$work/qrencode/libqrencode.a" "$prefix/lib/"

# zint's backend alone: no PNG of its own, no Qt, no command line.
build "$(fetch zint)" "$work/zint" zint-static -DZINT_STATIC=ON -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF
cp "$(fetch zint)/backend/zint.h" "$prefix/include/"
cp "$work/zint/backend/libzint-static.a" "$prefix/lib/libzint.a"

rm -rf "$work"
touch "$prefix/.built"
