// Windows path rules and the archive's defaults.
#pragma once

namespace plat {
inline constexpr char kSep = '\\';
// How a text file stores a line feed: text mode makes it CR LF.
inline constexpr const char* kLineBreak = "\r\n";
// The archive's default lies under the common application-data folder, and
// PathWindows is the setting that moves it.
inline constexpr const char* kArchiveDefaultFolder = nullptr;
inline constexpr bool kArchiveUsesPathWindows = true;
// Windows names the emulator's port only as SerialPortWindows does.
inline constexpr const char* kEmulatorPathKey = nullptr;
}  // namespace plat
