// tavsat-emu through the library: the reply's fields, the samples, and a
// device activated and associated with the development identities.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "tavsat.h"

inline const std::string kCode = "12345678";
// The activation code as the library's functions take it.
inline const char* K() { return kCode.c_str(); }
inline const std::string kSign = "SGR-SAT SISTEMA DE GESTAO E RETAGUARDA DO SAT";
inline const std::string kCnpjs = "1671611400017208723218000186";

std::vector<std::string> Fields(const std::string& reply);
std::string Sample(const char* name);
std::string Base64Encode(const std::string& bytes);
std::string Base64Decode(const std::string& in);
// text with the first occurrence of from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to);
// The cancellation sample for this access key.
std::string CancellationOf(const std::string& key);
// The certificate (PEM) that an ICP-Brasil authority of the test's own, made
// in the working folder as icp-authority.pem, issues for a device's request
// (the CSR field of AtivarSAT's reply, Base64 of PEM); empty when openssl fails.
std::string IcpCertificateFor(const std::string& requestBase64);
// The request of the last ActivateAndAssociate's activation.
const std::string& LastActivationRequest();

class EmulatorTest : public ScratchTest {
 protected:
  void SetUp() override;
  // Starts the emulator with these options and the test's state file.
  void Start(std::vector<std::string> options = {});
  void Restart(std::vector<std::string> options = {});
  void ActivateAndAssociate();
  // Switches the library's archive on, into folder (made here).
  void ArchiveInto(const std::string& folder);
  // The device log as ExtrairLogs gives it, decoded.
  std::string DeviceLog();
  // A session number that no earlier command of the test used.
  int NextSession() { return ++session_; }
  std::unique_ptr<Emulator> emu_;

 private:
  int session_ = 100;
};
