// Linux path rules and the archive's defaults.
#pragma once

namespace plat {
inline constexpr char kSep = '/';
// How a text file stores a line feed.
inline constexpr const char* kLineBreak = "\n";
// Linux has no common application-data folder: the archive's default is the
// template's PathLinux, and PathLinux is the setting that moves it.
inline constexpr const char* kArchiveDefaultFolder = "/etc/TolvanCFE/Cupons/New";
inline constexpr bool kArchiveUsesPathWindows = false;
// The [SAT_EMULATOR] key that names the emulator's port by its device path
// (a pty, /dev/ttyVSP0), taken when that device exists.
inline constexpr const char* kEmulatorPathKey = "SerialPortLinux";
}  // namespace plat
