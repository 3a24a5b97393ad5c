// The checks in their order, and their report: a line each for a person,
// or JSON for a remote support tool.
#include <nlohmann/json.hpp>

#include "doctor/doctor.h"

namespace {

const char* Word(Verdict v) {
  switch (v) {
    case Verdict::kPass: return "pass";
    case Verdict::kFail: return "fail";
    case Verdict::kNotApplicable: return "not applicable";
  }
  return "";
}

const char* Tag(Verdict v) {
  switch (v) {
    case Verdict::kPass: return "PASS";
    case Verdict::kFail: return "FAIL";
    case Verdict::kNotApplicable: return "N/A ";
  }
  return "";
}

}  // namespace

std::vector<Finding> RunChecks(const DoctorEnv& env, const std::string& code, bool verbose,
                               const LibraryChoice& library) {
  TillView till = LookAtTill(env);
  std::vector<Finding> all;
  if (!library.path.empty()) {
    all.push_back(CheckLibrary(library));
    if (SatLibraryInUse().path.empty()) return all;  // it did not load
  }
  if (OwnSatLibraryInUse()) {
    for (Finding& f : TillChecks(env, till, verbose)) all.push_back(std::move(f));
  } else {
    till.iniReadable = true;  // another maker's library keeps its settings its own way
  }
  all.push_back(CheckConsultarSat(till));
  if (code.empty() || all.back().verdict != Verdict::kPass) return all;
  for (Finding& f : CheckDeviceStatus(till, code)) all.push_back(std::move(f));
  return all;
}

namespace {

// What the checks quote (a SAT.ini key, a file's bytes) reaches a terminal
// with its control bytes escaped: an ESC sequence would set the title or
// clear the screen instead of being read.
std::string Shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

}  // namespace

std::string ReportText(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += std::string(Tag(f.verdict)) + "  " + f.check + ": " + Shown(f.summary) + "\n";
    for (const std::string& d : f.details) out += "        " + Shown(d) + "\n";
    if (f.verdict == Verdict::kFail && !f.advice.empty()) out += "        what to do: " + Shown(f.advice) + "\n";
  }
  out += ExitStatus(findings) == 0 ? "every check passed\n" : "some checks failed\n";
  return out;
}

std::string ReportJson(const std::vector<Finding>& findings) {
  nlohmann::json checks = nlohmann::json::array();
  for (const Finding& f : findings) {
    nlohmann::json c = {{"check", f.check}, {"verdict", Word(f.verdict)}, {"summary", f.summary}, {"details", f.details}};
    if (f.verdict == Verdict::kFail) c["advice"] = f.advice;
    checks.push_back(std::move(c));
  }
  // Texts that are not UTF-8 (a file name, a device's string) are replaced, not refused.
  return nlohmann::json{{"passed", ExitStatus(findings) == 0}, {"checks", checks}}.dump(
             2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int ExitStatus(const std::vector<Finding>& findings) {
  for (const Finding& f : findings)
    if (f.verdict == Verdict::kFail) return 1;
  return 0;
}
