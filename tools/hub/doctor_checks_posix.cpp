#include <nlohmann/json.hpp>

#include "lib/core/sat_library.h"
#include "hub/doctor_checks.h"
#include "tools/platform/platform_tools.h"

namespace {

// The doctor's slowest check is one ConsultarSAT; a silence longer than this is a hang.
constexpr int kDoctorLineMs = 30000;

}  // namespace

std::vector<DoctorLine> RunDoctorBeside() {
  const std::string doctor = tplat::ProgramFolder() + "/tavsat-doctor";
  if (!tplat::MayRun(doctor)) return {{"tavsat-doctor", "not applicable", "not installed beside the hub"}};
  // No shell: the doctor runs without the activation code, so it asks the
  // device nothing beyond ConsultarSAT.
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "TAVSAT_CODE", doctor, "--json"};
  // The library the hub calls is the one the doctor looks at.
  if (const SatLibrary& lib = SatLibraryInUse(); !lib.path.empty())
    argv.insert(argv.end(), {"--library", lib.path, "--convention", lib.stdcallAsked ? "stdcall" : "cdecl"});
  tplat::Child child;
  if (!tplat::Spawn(argv, &child))
    return {{"tavsat-doctor", "fail", "could not be started"}};
  std::string text, line;
  while (tplat::ReadLine(child, kDoctorLineMs, &line)) text += line + "\n";
  tplat::Stop(&child);
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("checks")) return {{"tavsat-doctor", "fail", "gave no report"}};
  std::vector<DoctorLine> lines;
  for (const nlohmann::json& c : j["checks"])
    lines.push_back({c.value("check", ""), c.value("verdict", ""), c.value("summary", ""), c.value("advice", "")});
  return lines;
}
