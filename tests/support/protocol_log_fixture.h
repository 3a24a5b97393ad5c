// A test folder whose protocol log is read back line by line, and frames
// handed to the logger directly.
#pragma once

#include <string>
#include <vector>

#include "api/tavsat_api.h"
#include "support/test_env.h"

class ProtocolLogTest : public ScratchTest {
 protected:
  std::string LogText() {
    std::string all;
    for (const std::string& name : plat::ListFolder("Log", "_SAT_ProtocolLog.txt")) all += ReadText("Log/" + name);
    return all;
  }
  // The lines without their time stamps.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    const std::string text = LogText();
    for (size_t p = 0; p < text.size();) {
      const size_t e = text.find('\n', p);
      out.push_back(text.substr(p + 15, e - p - 15));
      p = e + 1;
    }
    return out;
  }
  void Direct(const std::string& frame, std::uint8_t direction) {
    gl_TmpBuf[0] = 'x';
    LogSATProtocolMsg(frame.c_str(), direction, frame.size());
  }
};
