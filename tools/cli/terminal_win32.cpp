// The terminal of a confirmation: standard input when it is the console.
#include <io.h>

#include <cstdio>
#include <iostream>

#include "cli/cli.h"

bool AskOnTerminal(const std::string& question, std::string* answer) {
  if (_isatty(_fileno(stdin)) == 0) return false;
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  if (!std::getline(std::cin, *answer)) return false;
  if (!answer->empty() && answer->back() == '\r') answer->pop_back();
  return true;
}
