// The manifest of an exported folder: manifest.csv, a row per coupon, and
// manifest.sha256, which sha256sum -c checks.
#pragma once

#include <string>
#include <vector>

struct ManifestRow {
  std::string file, key, kind, issued, total, buyer, session, source, sha256;
};

inline constexpr char kManifestCsv[] = "manifest.csv";
inline constexpr char kManifestSha256[] = "manifest.sha256";

std::string ManifestCsv(const std::vector<ManifestRow>& rows);
// The rows of a manifest.csv text; false with the reason when it is none.
bool ReadManifestCsv(const std::string& text, std::vector<ManifestRow>* rows, std::string* error);

struct HashLine {
  std::string sha256, file;
};
// Every coupon's file, then manifest.csv, as sha256sum writes them.
std::string ManifestSha256(const std::vector<ManifestRow>& rows, const std::string& csvSha256);
// The lines of a sha256sum file; false with the first line that is none.
bool ReadHashLines(const std::string& text, std::vector<HashLine>* lines, std::string* error);
