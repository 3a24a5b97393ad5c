// A folder of replies waiting for a thread of the hub (the vault's sender,
// the printer): each a second name of the file the hub's archive kept, not a
// second copy of its bytes, so that a sale is written and synced once; a
// copy of its own only where the archive has none (it failed, or lies on
// another file system). What waits outlives a stop and a kill.
#pragma once

#include <string>
#include <vector>

// Makes folder where it is missing; false with the reason.
bool MakeQueueFolder(const std::string& folder, std::string* error);
// Puts the reply at path: the archive's file kept (empty: none), else text.
bool EnqueueReply(const std::string& path, const std::string& kept, const std::string& text, std::string* error);
// The replies waiting in folder (its .sat files), in name order.
std::vector<std::string> QueuedReplies(const std::string& folder);
