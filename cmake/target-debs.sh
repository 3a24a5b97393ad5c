#!/usr/bin/env bash
# target-debs.sh ARCH DIR: unpacks into DIR the Debian packages of ARCH that
# cannot be installed beside the host's, and the package relations they give
# (DIR/shlibs). Their -dev links that point at a runtime library which is
# installed for ARCH (libgcrypt20:ARCH) are pointed at that one's SONAME link.
set -euo pipefail
arch=$1
dir=$2
packages=(libgcrypt20-dev libgpg-error-dev libzint2.11 libzint-dev)
[ -f "$dir/.unpacked" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir/debs" "$dir/control"
(cd "$dir/debs" && apt-get download -qq "${packages[@]/%/:$arch}" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) || true
for p in "${packages[@]}"; do
  deb=$(ls "$dir"/debs/"${p}"_*_"$arch".deb 2>/dev/null) || { echo "target-debs: no ${p}:$arch (apt-get update after dpkg --add-architecture $arch?)" >&2; exit 1; }
  dpkg-deb -x "$deb" "$dir"
  dpkg-deb -e "$deb" "$dir/control/$p"
done
cat "$dir"/control/*/shlibs 2>/dev/null > "$dir/shlibs" || true
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
for link in "$dir/usr/lib/$triplet"/*.so; do
  [ -L "$link" ] && [ ! -e "$link" ] || continue
  runtime=$(ls -d "/usr/lib/$triplet/$(basename "$link")".[0-9]* 2>/dev/null | awk '{ print length, $0 }' | sort -n |
            head -1 | cut -d' ' -f2-)
  [ -n "$runtime" ] && ln -sfn "$runtime" "$link"
done
touch "$dir/.unpacked"
