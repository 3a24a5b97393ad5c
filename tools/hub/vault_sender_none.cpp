// A hub built without PostgreSQL's client (the Windows builds) sends no
// coupon to a vault: --vault is refused at start, with the reason.
#include "hub/vault_sender.h"

std::unique_ptr<VaultSender> VaultSender::Make(const std::string&, const std::string&, const std::string&,
                                               std::string* error) {
  *error = "--vault: this tavsat-hub was built without PostgreSQL's client; use the Linux hub to send to a vault";
  return nullptr;
}

struct VaultSender::Connection {};
VaultSender::~VaultSender() = default;
bool VaultSender::Queue(const std::string&, const std::string&, const SatReply&, std::string*) { return false; }
std::size_t VaultSender::Waiting() const { return 0; }
std::size_t VaultSender::Sent() const { return 0; }
std::string VaultSender::LastFault() const { return {}; }
