#include <unistd.h>

#include "platform/platform_tools.h"

namespace plat {

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void BinaryStandardStreams() {}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace plat
