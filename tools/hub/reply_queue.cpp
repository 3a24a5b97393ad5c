/*
 * Keeps a queue as a folder of .sat files: replies are put in by link or by copy and listed back
 * sorted by name.
 */
#include "hub/reply_queue.h"

#include <algorithm>
#include <filesystem>

#include "lib/core/whole_file.h"
#include "tools/platform/synced_file.h"

namespace fs = std::filesystem;

bool MakeQueueFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Asked of the disk, since create_directories also returns false for a folder that was already
  // there.
  if (fs::is_directory(folder, ec)) return true;
  *error = "cannot make the queue folder " + folder;
  return false;
}

bool EnqueueReply(const std::string& path, const std::string& kept, const std::string& text, std::string* error) {
  std::string why;
  // A failed link is no error in itself: its reason is dropped and the text written instead.
  return (!kept.empty() && LinkIntoPlace(kept, path, &why)) || WriteThroughTemporary(path, text, error);
}

std::vector<std::string> QueuedReplies(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".sat" && e.is_regular_file(ec)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}
