// Files of an export read and written whole: a file is either there with all
// its bytes or not there at all.
#pragma once

#include <string>

// The bytes of a regular file; false when it is missing, unreadable or no
// regular file.
bool ReadWhole(const std::string& path, std::string* bytes);
// Writes a temporary file beside path, then renames it to path; on failure
// the temporary is removed and *error says what failed.
bool WriteThroughTemporary(const std::string& path, const std::string& bytes, std::string* error);
// The temporary names that WriteThroughTemporary uses.
bool IsTemporaryName(const std::string& fileName);
