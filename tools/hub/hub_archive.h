// The hub's own archive of the sale and cancellation replies it passes, in
// the library's format (one .sat file per reply, its text byte for byte), so
// that tavsat-cli archive export --from reads it whatever library the hub
// calls: another maker's keeps no archive of this kind.
#pragma once

#include <string>
#include <string_view>

class HubArchive {
 public:
  // The folder, made where it is missing; false with the reason.
  bool Open(const std::string& folder, std::string* error);
  const std::string& folder() const { return folder_; }
  // The file name of a sale's or a cancellation's reply now; empty for any
  // other function, which is not archived.
  static std::string NameOf(std::string_view function, int session);
  // Keeps a reply under its name, whole and on the disk before this returns.
  bool Keep(const std::string& name, const std::string& reply, std::string* error) const;
  std::string PathOf(const std::string& name) const;

 private:
  std::string folder_;
};
