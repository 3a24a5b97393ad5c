/*
 * Tells whether standard input and output are terminals; POSIX streams have no text mode to leave.
 */
#include <unistd.h>

#include "tools/platform/platform_tools.h"

namespace tplat {

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void BinaryStandardStreams() {}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace tplat
