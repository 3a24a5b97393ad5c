#include "tools/platform/platform_tools.h"

namespace tplat {

// Windows keeps who may read a file in its access list, not in mode bits.
bool OpenToOthers(const std::string&) { return false; }

}  // namespace tplat
