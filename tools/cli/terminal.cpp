// The terminal of a confirmation: standard input when it is one.
#include <cstdio>
#include <iostream>

#include "cli/cli.h"
#include "tools/platform/platform_tools.h"

bool AskOnTerminal(const std::string& question, std::string* answer) {
  if (!tplat::StandardInputIsTerminal()) return false;
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, *answer)) return false;
  // The Windows console ends a line with CR LF.
  if (!answer->empty() && answer->back() == '\r') answer->pop_back();
  return true;
}
