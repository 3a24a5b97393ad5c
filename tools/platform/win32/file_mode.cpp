#include "platform/platform_tools.h"

namespace plat {

// Windows keeps who may read a file in its access list, not in mode bits.
bool OpenToOthers(const std::string&) { return false; }

}  // namespace plat
