// The terminal of a confirmation: standard input when it is one.
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

bool AskOnTerminal(const std::string& question, std::string* answer) {
  if (isatty(STDIN_FILENO) == 0) return false;
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  return static_cast<bool>(std::getline(std::cin, *answer));
}
