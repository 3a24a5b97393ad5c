#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "hub/doctor_checks.h"

namespace {

// The folder of this program, from the link the kernel keeps to it.
std::string OwnFolder() {
  std::array<char, 4096> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string self(path.data(), static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

struct PipeClose {
  void operator()(FILE* f) const { pclose(f); }
};

}  // namespace

std::vector<DoctorLine> RunDoctorBeside() {
  const std::string doctor = OwnFolder() + "/tavsat-doctor";
  if (access(doctor.c_str(), X_OK) != 0) return {{"tavsat-doctor", "not applicable", "not installed beside the hub"}};
  // The path is the hub's own folder, quoted; the doctor runs without the
  // activation code, so it asks the device nothing beyond ConsultarSAT.
  const std::string command = "env -u TAVSAT_CODE '" + doctor + "' --json 2>/dev/null";
  if (doctor.find('\'') != std::string::npos) return {{"tavsat-doctor", "not applicable", "its path has a quote"}};
  std::unique_ptr<FILE, PipeClose> out(popen(command.c_str(), "r"));
  if (!out) return {{"tavsat-doctor", "fail", "could not be started"}};
  std::string text;
  std::array<char, 4096> buf{};
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), out.get())) > 0;) text.append(buf.data(), n);
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("checks")) return {{"tavsat-doctor", "fail", "gave no report"}};
  std::vector<DoctorLine> lines;
  for (const nlohmann::json& c : j["checks"])
    lines.push_back({c.value("check", ""), c.value("verdict", ""), c.value("summary", "")});
  return lines;
}
