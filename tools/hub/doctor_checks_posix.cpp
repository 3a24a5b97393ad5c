#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>

#include "hub/doctor_checks.h"
#include "tools/platform/platform_tools.h"

namespace {

// The doctor's slowest check is one ConsultarSAT; a silence longer than this is a hang.
constexpr int kDoctorLineMs = 30000;

// The folder of this program, from the link the kernel keeps to it.
std::string OwnFolder() {
  std::array<char, 4096> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string self(path.data(), static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

}  // namespace

std::vector<DoctorLine> RunDoctorBeside() {
  const std::string doctor = OwnFolder() + "/tavsat-doctor";
  if (access(doctor.c_str(), X_OK) != 0) return {{"tavsat-doctor", "not applicable", "not installed beside the hub"}};
  // No shell: the doctor runs without the activation code, so it asks the
  // device nothing beyond ConsultarSAT.
  tplat::Child child;
  if (!tplat::Spawn({"/usr/bin/env", "-u", "TAVSAT_CODE", doctor, "--json"}, &child))
    return {{"tavsat-doctor", "fail", "could not be started"}};
  std::string text, line;
  while (tplat::ReadLine(child, kDoctorLineMs, &line)) text += line + "\n";
  tplat::Stop(&child);
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("checks")) return {{"tavsat-doctor", "fail", "gave no report"}};
  std::vector<DoctorLine> lines;
  for (const nlohmann::json& c : j["checks"])
    lines.push_back({c.value("check", ""), c.value("verdict", ""), c.value("summary", "")});
  return lines;
}
