// The encodings of the device's texts: UTF-8 as the documents must be, and
// Windows-1252, in which some devices send their message texts.
#include "lib/core/text_encoding.h"
#include "emulator/emulator.h"

// The reply's other fields are ASCII (Base64, digits, addresses), so the
// whole text is converted; the XML inside the Base64 stays UTF-8.
std::string WireText(const std::string& reply, const Habits& habits) {
  return habits.cp1252 ? Cp1252FromUtf8(reply) : reply;
}
