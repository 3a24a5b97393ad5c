// tavsat-cli archive export DIR [--from FOLDER] | archive check DIR
#include <cstdio>
#include <string>
#include <vector>

#include "lib/kept/archive_folder.h"
#include "lib/kept/coupon_export.h"
#include "lib/core/whole_file.h"
#include "cli/cli.h"

// Exports archived coupons to a folder, and checks such a folder against its manifest. The export
// gets its sources from ArchiveSources and hands them to ExportCoupons; the check passes
// CheckExport a per-coupon test that CustodyCheck builds. Both return kExitStopped for bad files
// and kExitSatError when the work itself could not be done.
int RunArchiveExport(const std::string& dir, const std::string& from) {
  std::string ini;
  // A missing SAT.ini does not end the run here; the flag only decides whether the error below
  // adds its hint about the till's folder.
  const bool tillFolder = ReadWhole("SAT.ini", &ini);
  // The archive folder that the library writes to from this folder.
  const std::string folder = from.empty() ? ArchiveSettingOf(ini).folder : from;
  std::vector<ExportSource> sources;
  std::string error;
  if (!ArchiveSources(folder, &sources, &error)) {
    std::fprintf(stderr, "tavsat-cli: %s%s\n", error.c_str(),
                 from.empty() && !tillFolder ? " (there is no SAT.ini here: run it in the till's folder, or name the "
                                               "archive folder with --from)"
                                             : "");
    return kExitSatError;
  }
  const ExportReport r = ExportCoupons(sources, dir);
  for (const std::string& d : r.damaged) std::printf("damaged: %s\n", d.c_str());
  std::printf("%s: %s\n", folder.c_str(), ExportSummary(r).c_str());
  if (!r.failure.empty()) {
    std::fprintf(stderr, "tavsat-cli: %s; nothing was half-written: run it again once that is mended\n",
                 r.failure.c_str());
    return kExitSatError;
  }
  // Damaged files alone still leave a finished export, hence 1; a failure of the export itself has
  // already returned 2.
  return r.damaged.empty() ? 0 : kExitStopped;
}

int RunArchiveCheck(const std::string& dir, const std::string& trustFile) {
  std::size_t coupons = 0;
  CouponCheckOfBuild custody;
  std::string error;
  // Built before the folder is read, so an unusable trust file gives 2 and is not mistaken for a
  // bad export.
  if (!CustodyCheck(trustFile, &custody, &error)) {
    std::fprintf(stderr, "tavsat-cli: %s\n", error.c_str());
    return kExitSatError;
  }
  const std::vector<std::string> problems = CheckExport(dir, &coupons, custody.check);
  for (const std::string& p : problems) std::printf("FAIL %s\n", p.c_str());
  if (!problems.empty()) return kExitStopped;
  std::printf("%s: %zu coupons, every file present and every hash right; %s\n", dir.c_str(), coupons,
              custody.said.c_str());
  return 0;
}
