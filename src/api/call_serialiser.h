// Calls from several threads of a process run one at a time, each whole
// (formatting, exchange, archive, logs), and each thread keeps its own copy
// of its last result: valid and unchanged until that thread's next call.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "zyt_utils/zyt_utils.h"

// The thread's copy of a result text; the pointer handed to the caller.
char* HoldThreadResult(const char* text, std::size_t length);
// Takes the process's call lock, waiting as long as the device lock would;
// false when it stayed held.
bool EnterCall();
void LeaveCall();
// The text of a call that found the lock held for the whole wait.
char* CallLockBusyResult();

// Runs body, which returns its result text, under the call lock and hands
// back the thread's copy of that text.
template <typename Body>
char* RunCall(Body&& body) {
  if (!EnterCall()) return CallLockBusyResult();
  char* held = nullptr;
  {
    const ZYT_IniCallView oneReadOfSatIni;
    const std::string_view text = std::forward<Body>(body)();
    held = HoldThreadResult(text.data(), text.size());
  }
  LeaveCall();
  return held;
}
