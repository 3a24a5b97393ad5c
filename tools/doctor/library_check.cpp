// Another SAT library, given by its path: whether it loads into a program of
// this kind, how its functions are called, and which of them it exports.
#include "doctor/doctor.h"

#include "lib/core/sat_library.h"

Finding CheckLibrary(const LibraryChoice& choice) {
  Finding f{"SAT library", Verdict::kPass, "", {}, ""};
  SatLibrary lib;
  std::string why;
  if (!LoadSatLibrary(choice.path, choice.convention, "tavsat-doctor", &lib, &why)) {
    f.verdict = Verdict::kFail;
    f.summary = why;
    f.advice = "give --library the SAT library the till's program loads, of this tool's kind (its bits and system)";
    return f;
  }
  const std::vector<std::string> missing = MissingSatFunctions(lib);
  const std::string convention = ConventionOf(lib);
  f.summary = choice.path + ", " + DescribeLibrary(lib.kind) + (convention.empty() ? "" : ", " + convention) +
              ", exports " + std::to_string(16 - missing.size()) + " of the 16 functions";
  for (const SatFunction& s : SatFunctions())
    if (lib.entries[s.index].address != nullptr && lib.entries[s.index].symbol != s.name)
      f.details.push_back(std::string(s.name) + " is exported as " + lib.entries[s.index].symbol);
  for (const std::string& name : missing) f.details.push_back("missing: " + name);
  if (!missing.empty()) {
    f.verdict = Verdict::kFail;
    f.advice = "the tools refuse the missing functions; ask the library's maker for a complete one";
  }
  UseSatLibrary(std::move(lib));
  return f;
}
