// SAT.ini as the library reads it: every key of the loading with the value
// it takes, and what the file holds that the library does not know.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "tools/platform/platform_tools.h"
#include "tavsat_shared.h"
#include "doctor/doctor.h"
#include "doctor/ini_view.h"
#include "doctor/text_lines.h"

namespace {

// The casts to unsigned char matter: std::isspace is undefined for a negative char, which a byte
// of an accented letter can be. A text of nothing but blanks comes back empty.
std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The sections and keys of a text in the INI form, in their order.
std::vector<IniEntry> Entries(const std::string& text) {
  std::vector<IniEntry> out;
  std::string section;
  int line = 0;
  for (const std::string_view l : Lines(text)) {
    // Counted before blank lines and remarks are skipped, so the number reported is the line's
    // place in the file.
    ++line;
    const std::string t = Trim(l);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      section = t.substr(1, t.size() - 2);
      // A header gets an entry of its own with an empty key. CheckIni relies on this to name an
      // unknown section once, and the loops over known keys must skip such entries.
      out.push_back({section, "", "", line});
      continue;
    }
    // Only the first "=" splits the line: "a=b=c" gives key "a" and value "b=c". Without one,
    // substr(0, npos) takes the whole line as the key, and the value stays empty.
    const size_t eq = t.find('=');
    out.push_back({section, Trim(t.substr(0, eq)), eq == std::string::npos ? "" : Trim(t.substr(eq + 1)), line});
  }
  return out;
}

// Edit distance between two names, ignoring case: the fewest insertions, deletions and
// substitutions that turn a into b. Swapped letters cost two, so "Enabel" is 2 away from "Enable".
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // A single row stands for the whole table. The diagonal keeps the previous row's value at j -
    // 1, which the loop has already overwritten; up must therefore be saved before row[j] changes.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The known key nearest to a misspelt one, when one is near.
std::string Nearest(const std::vector<IniEntry>& known, const std::string& section, const std::string& key) {
  std::string best;
  // Starting at 3 with a strict comparison accepts distances 0 to 2 only, and on a tie the earlier
  // known entry wins. Distance 0 is a name that differs in case alone.
  size_t bestDistance = 3;
  for (const IniEntry& k : known) {
    // An empty section switches the search from key names to section names. Otherwise only keys of
    // that same section compete, so a like-named key elsewhere is not suggested.
    if (k.key.empty() || (!section.empty() && k.section != section)) continue;
    const size_t d = Distance(key, section.empty() ? k.section : k.key);
    if (d < bestDistance) bestDistance = d, best = section.empty() ? k.section : k.key;
  }
  return best;
}

}  // namespace

std::vector<IniEntry> KnownKeys() {
  // The template goes through the same parser as the till's file, so both sides of the comparison
  // are trimmed and split alike.
  std::vector<IniEntry> known = Entries(IniTemplateText());
  // Read by the loading but not written by the template: it is added by hand.
  known.push_back({"SERIAL_PORT_CONFIG", "FixarPorta", "", 0});
  return known;
}

std::string IniValue(const char* section, const char* key, bool* present) {
  char value[256] = {};
  const std::int32_t rc = ZYT_GetIniFileValue(kIniFile, section, key, value);
  // A negative result means the key was not obtained; zero or more counts as present, even when
  // the value is empty. That lets the caller tell an empty entry from a missing one.
  if (present) *present = rc >= 0;
  return rc >= 0 ? value : "";
}

Finding CheckIni(bool listKeys) {
  Finding f{"SAT.ini", Verdict::kPass, "", {}, ""};
  std::string text;
  const tplat::ReadResult read = tplat::ReadWholeFile(kIniFile, &text);
  if (read != tplat::ReadResult::kOk) {
    f.verdict = Verdict::kFail;
    f.summary = read == tplat::ReadResult::kMissing ? "missing in this folder" : "cannot be read";
    f.advice = read == tplat::ReadResult::kMissing
                   ? "run the point-of-sale program from its own folder; its first call writes SAT.ini from the template"
                   : "give the till's user read and write access to SAT.ini";
    return f;
  }
  const std::vector<IniEntry> known = KnownKeys();
  for (const IniEntry& k : known) {
    // Section headers have no value to look up.
    if (k.key.empty()) continue;
    // Every key with its value, when asked for, or when an entry is wrong (below).
    bool present = false;
    // The value comes from the library's own reader, not from the text parsed here, so the listing
    // shows what a call would get.
    const std::string value = IniValue(k.section.c_str(), k.key.c_str(), &present);
    std::string line = "[" + k.section + "] " + k.key + " = ";
    if (!present) line += "(missing: the built-in default applies)";
    else line += "\"" + value + "\"" + (value == k.value ? " (the default, as the template has it)" : "");
    f.details.push_back(line);
  }
  // Both lookups compare exactly, case included. A key written in another case is thus unknown
  // here, and Nearest can then offer the right spelling.
  auto sectionKnown = [&](const std::string& section) {
    return std::any_of(known.begin(), known.end(), [&](const IniEntry& k) { return k.section == section; });
  };
  auto keyKnown = [&](const IniEntry& e) {
    return std::any_of(known.begin(), known.end(), [&](const IniEntry& k) { return k.section == e.section && k.key == e.key; });
  };
  std::vector<std::string> unknown;
  for (const IniEntry& e : Entries(text)) {
    std::string what, near;
    if (e.key.empty() && !sectionKnown(e.section)) {
      what = "unknown section [" + e.section + "]";
      near = Nearest(known, "", e.section);
    } else if (!e.key.empty() && (sectionKnown(e.section) || e.section.empty()) && !keyKnown(e)) {
      what = "unknown key " + e.key + (e.section.empty() ? " before any section" : " in [" + e.section + "]");
      near = Nearest(known, e.section, e.key);
    } else {
      continue;  // known, or a key of a section already named unknown
    }
    unknown.push_back(what + " (line " + std::to_string(e.line) + ")" + (near.empty() ? "" : ": did you mean " + near + "?"));
  }
  // The listing is built before anyone knows whether an entry is wrong, so it is dropped here when
  // it turns out not to be needed. It must happen before the unknown entries are added.
  if (!listKeys && unknown.empty()) f.details.clear();
  for (const std::string& u : unknown) f.details.insert(f.details.begin(), u);
  if (unknown.empty()) {
    f.summary = "readable, every key known to the library" + std::string(listKeys ? "" : " (--verbose lists them)");
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = std::to_string(unknown.size()) + " entr" + (unknown.size() == 1 ? "y" : "ies") +
              " the library does not know (a misspelt key does nothing)";
  f.advice = "correct or remove the unknown entries; the library reads only the keys listed";
  return f;
}
