/*
 * Tells whether standard output and input are character devices such as a console, and switches
 * standard input and output to untranslated bytes.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tools/platform/platform_tools.h"

namespace tplat {

bool StandardOutputIsTerminal() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void BinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace tplat
