// An activation code given on the command line: taken, then the program's
// own copy of the argument overwritten, so that the code no longer shows in
// the process's command line (/proc/<pid>/cmdline, ps) while the tool runs.
// The environment variable stays the better way: it is never shown at all.
#pragma once

#include <cstring>
#include <string>

inline std::string TakeSecretArgument(char* arg) {
  std::string secret = arg;
  std::memset(arg, 'x', secret.size());
  return secret;
}
