/*
 * Splits reply lines at their bars and picks out the code, the message or the CF-e by position.
 * DocumentOf decides by the first character that is not blank: "<" means the XML itself, anything
 * else is read as a reply line whose seventh field is decoded from Base64. The field functions
 * return views into the caller's text, which must outlive them.
 */
#include "common/sat_reply.h"

#include <string_view>
#include <vector>

#include "common/base64.h"

std::vector<std::string_view> ReplyFields(std::string_view line) {
  std::vector<std::string_view> fields;
  // Empty fields are kept, so positions hold: "a||b" gives "a", "" and "b", and an empty line
  // gives one empty field.
  for (size_t at = 0;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    if (bar == std::string_view::npos) return fields;
    at = bar + 1;
  }
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

bool IsLibraryFailure(std::string_view reply) { return reply.rfind("SAT Erro[", 0) == 0; }

std::string_view ReturnCodeOf(std::string_view reply) {
  const size_t bar = reply.find('|');
  // Fewer than five characters come back when the reply ends sooner.
  return bar == std::string_view::npos ? std::string_view() : reply.substr(bar + 1, 5);
}

std::string_view MessageOf(std::string_view reply) {
  const std::vector<std::string_view> f = ReplyFields(reply);
  if (f.size() < 3) return {};
  // Four digits count as a detail code only if another field follows. In "1|06000|1234|Text" the
  // message is "Text"; in "1|06000|1234" it is "1234".
  const bool detailed = f.size() > 3 && f[2].size() == 4 && AllDigits(f[2]);
  return f[detailed ? 3 : 2];
}

std::string AnswerOf(std::string_view reply) {
  if (IsLibraryFailure(reply)) return std::string(reply);
  const std::vector<std::string_view> f = ReplyFields(reply);
  const std::string_view message = MessageOf(reply);
  return "the device answered " + std::string(f.size() > 1 ? f[1] : reply) +
         (message.empty() ? "" : " (" + std::string(message) + ")");
}

namespace {

size_t FirstNonBlank(std::string_view s) {
  // A UTF-8 byte order mark is skipped too, or an XML file that starts with one would be taken for
  // a reply line.
  size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

}  // namespace

bool DocumentOf(std::string_view input, std::string* xml, std::string* error) {
  const size_t start = FirstNonBlank(input);
  if (start < input.size() && input[start] == '<') {
    xml->assign(input.substr(start));
    return true;
  }
  // A line end left on would become part of the last field, which may be the Base64 one.
  std::string_view line = input.substr(start);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  const std::vector<std::string_view> f = ReplyFields(line);
  // Only the length of the code is tested here; its value is compared below.
  if (f.size() < 2 || f[1].size() != 5) {
    *error = "neither a CF-e XML nor a reply line of the SAT";
    return false;
  }
  const std::string code(f[1]);
  // The issued sale (06000) and cancellation (07000), also as the session
  // queries hand them back.
  if (code != "06000" && code != "07000") {
    *error = "a SAT reply without a CF-e: return code " + code +
             (f.size() > 2 ? ", code " + std::string(f[2]) : "") +
             (f.size() > 3 && !f[3].empty() ? " (" + std::string(f[3]) + ")" : "");
    return false;
  }
  // Fields count from 0 here, so f[6] is field 7; an empty one is treated like a missing one.
  if (f.size() < 7 || f[6].empty()) {
    *error = "reply " + code + " without the CF-e field (field 7)";
    return false;
  }
  if (!DecodeDeviceBase64(f[6], xml)) {
    *error = "the CF-e field (field 7) is not Base64";
    return false;
  }
  return true;
}
