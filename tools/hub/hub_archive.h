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
  // Keeps the reply of a sale or a cancellation, whole and on the disk before
  // this returns (nothing for any other function).
  bool Keep(std::string_view function, int session, const std::string& reply, std::string* error) const;

 private:
  std::string folder_;
};
