#!/usr/bin/env bash
# make-msi.sh x64 BUILD | x86 STDCALL_BUILD CDECL_BUILD: the Windows
# installer of a build, BUILD/tavsat-VERSION-ARCH.msi, made with Debian's
# wixl. What wixl cannot write (the PATH entry, a feature installed only when
# its folder is given) is added to the package's tables with msibuild.
#
# It installs into Program Files\TAVSAT: the library (TAVSAT64.dll, or
# TAVSAT32.dll stdcall with cdecl\TAVSAT32.dll), tavsat-cli, tavsat-doctor,
# tavsat-extrato (with its DLL) and tavsat-hub, that folder on the system's
# PATH, and the service tavsat-hub, registered and stopped: it starts once
# %ProgramData%\TAVSAT\hub\hub.json exists. TILLDIR=FOLDER (and, 32-bit,
# TILLDIR_CDECL=FOLDER) also puts the library where a till's program looks
# for the maker's DLL. Uninstalling removes all of it; the hub's state folder
# under ProgramData, which the service made, stays.
set -euo pipefail
if ! command -v wixl >/dev/null || ! command -v msibuild >/dev/null; then
  echo "make-msi: no wixl or msibuild here (Debian: wixl, msitools): no installer"
  exit 0
fi
arch=$1
build=$2
cdecl=${3:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out="$(cd "$build" && pwd)/tavsat-$version-$arch.msi"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$arch" in
  x64) dll=TAVSAT64.dll programs=ProgramFiles64Folder win64=yes upgrade=6f1d2a1e-5c3b-4f7e-9a40-0d5e2b7c6a11 ;;
  x86) dll=TAVSAT32.dll programs=ProgramFilesFolder win64=no upgrade=0b8c4e2d-7a61-4d93-8f25-3c9e1a6b4d22 ;;
  *) echo "make-msi: x64 or x86, not $arch" >&2; exit 64 ;;
esac
for f in "$dll" tavsat-cli.exe tavsat-doctor.exe tavsat-extrato.exe tavsat-extrato.dll tavsat-hub.exe; do
  [ -f "$build/$f" ] || { echo "make-msi: $build/$f is missing" >&2; exit 1; }
done
[ "$arch" = x64 ] || [ -f "$cdecl/$dll" ] || { echo "make-msi: $cdecl/$dll is missing" >&2; exit 1; }

# The files as shipped: without the debugging information the build keeps.
strip=$([ "$arch" = x64 ] && echo x86_64-w64-mingw32-strip || echo i686-w64-mingw32-strip)
mkdir -p "$work/files/cdecl"
for f in "$dll" tavsat-cli.exe tavsat-doctor.exe tavsat-extrato.exe tavsat-extrato.dll tavsat-hub.exe; do
  "$strip" --strip-debug -o "$work/files/$f" "$build/$f"
done
[ "$arch" = x64 ] || "$strip" --strip-debug -o "$work/files/cdecl/$dll" "$cdecl/$dll"
# wixl finds a file by a name relative to the working folder only.
build=files
cdecl=files/cdecl

# Fixed component codes, one per component and architecture: an upgrade
# finds what the last version installed.
guid() { printf '%s' "$arch-$1" | md5sum | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12}).*/\1-\2-\3-\4-\5/'; }

file() { printf '        <File Id="%s" Name="%s" Source="%s"%s/>\n' "$1" "$2" "$3" "${4:+ KeyPath=\"yes\"}"; }

# A copy of the library in a till's folder: its feature is installed only when
# the folder is given, and the folder is kept in the registry so that an
# uninstall finds it again.
till_copy() {
  local id=$1 property=$2 source=$3
  cat <<EOF
    <Directory Id="$property" Name="$id">
      <Component Id="$id" Guid="$(guid "$id")" Win64="$win64">
$(file "${id}Dll" "$dll" "$source" key)
        <RegistryValue Root="HKLM" Key="Software\\TAVSAT" Name="$property" Type="string" Value="[$property]"/>
      </Component>
    </Directory>
EOF
}

remembered() {
  printf '    <Property Id="%s">\n      <RegistrySearch Id="Remembered%s" Root="HKLM" Key="Software\\TAVSAT" Name="%s" Type="raw" Win64="%s"/>\n    </Property>\n' \
    "$1" "$1" "$1" "$win64"
}

{
  cat <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="TAVSAT $version" Manufacturer="TAVSAT" Version="$version" UpgradeCode="$upgrade" Language="1033">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" Description="TAVSAT: the SAT library and the shop's tools"/>
    <Media Id="1" Cabinet="tavsat.cab" EmbedCab="yes"/>
$(remembered TILLDIR)
EOF
  [ "$arch" = x86 ] && remembered TILLDIR_CDECL
  cat <<EOF
    <Property Id="SecureCustomProperties" Value="TILLDIR;TILLDIR_CDECL"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="$programs">
        <Directory Id="INSTALLDIR" Name="TAVSAT">
          <Component Id="Library" Guid="$(guid Library)" Win64="$win64">
$(file Library "$dll" "$build/$dll" key)
          </Component>
          <Component Id="Tools" Guid="$(guid Tools)" Win64="$win64">
$(file Cli tavsat-cli.exe "$build/tavsat-cli.exe" key)
$(file Doctor tavsat-doctor.exe "$build/tavsat-doctor.exe")
$(file Extrato tavsat-extrato.exe "$build/tavsat-extrato.exe")
$(file ExtratoDll tavsat-extrato.dll "$build/tavsat-extrato.dll")
          </Component>
          <Component Id="Hub" Guid="$(guid Hub)" Win64="$win64">
$(file Hub tavsat-hub.exe "$build/tavsat-hub.exe" key)
            <ServiceInstall Id="HubService" Name="tavsat-hub" DisplayName="TAVSAT Hub" Type="ownProcess" Start="demand"
                            ErrorControl="normal" Account="LocalSystem"
                            Description="Serves the shop's SAT device to its tills over HTTP (tavsat-hub)."
                            Arguments="--service --state &quot;[CommonAppDataFolder]TAVSAT\\hub&quot; --config &quot;[CommonAppDataFolder]TAVSAT\\hub\\hub.json&quot;"/>
            <ServiceControl Id="HubServiceControl" Name="tavsat-hub" Stop="both" Remove="uninstall" Wait="yes"/>
            <RegistryKey Root="HKLM" Key="SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\tavsat-hub">
              <RegistryValue Name="EventMessageFile" Type="expandable" Value="[#Hub]"/>
              <RegistryValue Name="TypesSupported" Type="integer" Value="7"/>
            </RegistryKey>
          </Component>
EOF
  if [ "$arch" = x86 ]; then
    cat <<EOF
          <Directory Id="CDECLDIR" Name="cdecl">
            <Component Id="LibraryCdecl" Guid="$(guid LibraryCdecl)" Win64="no">
$(file LibraryCdecl "$dll" "$cdecl/$dll" key)
            </Component>
          </Directory>
EOF
  fi
  echo '        </Directory>'
  echo '      </Directory>'
  till_copy TillCopy TILLDIR "$build/$dll"
  [ "$arch" = x86 ] && till_copy TillCopyCdecl TILLDIR_CDECL "$cdecl/$dll"
  cat <<EOF
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Library"/>
      <ComponentRef Id="Tools"/>
      <ComponentRef Id="Hub"/>
$([ "$arch" = x86 ] && echo '      <ComponentRef Id="LibraryCdecl"/>')
    </Feature>
    <Feature Id="TillCopy" Level="1000"><ComponentRef Id="TillCopy"/></Feature>
$([ "$arch" = x86 ] && echo '    <Feature Id="TillCopyCdecl" Level="1000"><ComponentRef Id="TillCopyCdecl"/></Feature>')
  </Product>
</Wix>
EOF
} > "$work/tavsat.wxs"

(cd "$work" && wixl -a "$arch" -o tavsat.msi tavsat.wxs)

# The tables wixl has no element for, as msibuild imports them.
# (msibuild too reads a file by a name relative to the working folder.)
table() {
  local name=$1
  shift
  printf '%s\n' "$@" > "$work/$name.idt"
  (cd "$work" && msibuild tavsat.msi -i "$name.idt")
}
# The folder at the end of the system's PATH, taken away again on uninstall.
table Environment $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' \
  $'TavsatPath\t=-*PATH\t[~];[INSTALLDIR]\tTools'
# A till copy's feature is raised to the install level when its folder is named.
conditions=($'Feature_\tLevel\tCondition' $'s38\ti2\tS255' $'Condition\tFeature_\tLevel' $'TillCopy\t1\tTILLDIR')
[ "$arch" = x86 ] && conditions+=($'TillCopyCdecl\t1\tTILLDIR_CDECL')
table Condition "${conditions[@]}"
msiinfo export "$work/tavsat.msi" InstallExecuteSequence > "$work/InstallExecuteSequence.idt"
printf 'RemoveEnvironmentStrings\t\t3300\nWriteEnvironmentStrings\t\t5200\n' >> "$work/InstallExecuteSequence.idt"
(cd "$work" && msibuild tavsat.msi -i InstallExecuteSequence.idt)
mv "$work/tavsat.msi" "$out"
echo "$out"
