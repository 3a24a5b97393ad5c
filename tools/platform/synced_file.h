// Files that must survive a power cut: written and put on the disk before
// the caller goes on.
#pragma once

#include <string>

// Writes bytes to path (created, or emptied) and has the system put them on
// the disk; false with the system's reason ("No space left on device").
bool WriteSynced(const std::string& path, const std::string& bytes, std::string* reason);
// Renames from to to, replacing a file there, and puts the rename on the
// disk too; false with the system's reason.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* reason);
// A second name for a file already on the disk (a hard link, no copy of its
// bytes), itself put on the disk; false with the system's reason, also where
// the two folders lie on different file systems.
bool LinkIntoPlace(const std::string& existing, const std::string& to, std::string* reason);
