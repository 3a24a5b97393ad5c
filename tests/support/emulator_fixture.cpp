/*
 * Gives each test an emulator of its own and the settings to go with it, plus helpers that take
 * replies apart and build what is sent next. SetUp writes the settings before it starts the
 * emulator; a test that needs an activated device then calls ActivateAndAssociate. That call keeps
 * the certificate request from the activation reply, which LastActivationRequest hands out and
 * IcpCertificateFor can have signed. The Base64 pair is written out here and does not call the
 * library.
 */
#include "support/emulator_fixture.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> Fields(const std::string& reply) {
  // Starting with one field makes the count one more than the bars: a||b gives three fields, the
  // middle one empty, and an empty reply gives one.
  std::vector<std::string> out(1);
  for (char c : reply) {
    if (c == '|') out.emplace_back(); else out.back() += c;
  }
  return out;
}

std::string Sample(const char* name) { return ReadFile(std::string(TAVSAT_SAMPLES) + "/" + name); }

std::string Base64Encode(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    // A group of n bytes gives n + 1 letters, then padding: the single byte M (77) makes v
    // 0x4D0000, whose first two sixes are 19 and 16, hence TQ==.
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string Base64Decode(const std::string& in) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : in) {
    const size_t k = kAlphabet.find(c);
    // Padding ends the text, and so would a line break; the bits left over, four after TQ, are
    // dropped.
    if (k == std::string::npos) break;
    v = v << 6 | static_cast<unsigned>(k);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string CancellationOf(const std::string& key) { return Replaced(Sample("cancel-template.xml"), "CHAVE", key); }

namespace {
const IniEdits kEmulatorTestIni = {{"SAT_TIMEOUT.TesteFimAFim", "3"}, {"SAT_TIMEOUT.AssociarAssinatura", "3"}};
}  // namespace

void EmulatorTest::SetUp() {
  ScratchTest::SetUp();
  WriteEmulatorIni(kEmulatorTestIni);
  Start();
}

void EmulatorTest::ArchiveInto(const std::string& folder) {
  plat::MakeDir(folder.c_str());
  IniEdits edits = kEmulatorTestIni;
  edits.insert(edits.end(), {{"TOLVAN_CFE.Enable", "1"}, {"TOLVAN_CFE.PathLinux", folder}});
  WriteEmulatorIni(edits);
}

void EmulatorTest::Start(std::vector<std::string> options) {
  options.insert(options.end(), {"--state", dir_ + "/state.txt"});
  emu_ = std::make_unique<Emulator>(options);
  ASSERT_TRUE(emu_->ready());
}

void EmulatorTest::Restart(std::vector<std::string> options) {
  // The old emulator goes first: the assignment in Start would build the new one while the old
  // still existed, both on the same state file.
  emu_.reset();
  Start(std::move(options));
}

namespace {
std::string g_lastRequest;
}  // namespace

const std::string& LastActivationRequest() { return g_lastRequest; }

std::string IcpCertificateFor(const std::string& requestBase64) {
  const std::string openssl = "/usr/bin/openssl";
  WriteFile("device.csr", Base64Decode(requestBase64));
  // The authority is made once per working folder, so later certificates made there have the same
  // issuer.
  if (!std::filesystem::exists("icp-authority.pem") &&
      RunToolWithErrors(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "icp-authority.key", "-out",
                        "icp-authority.pem", "-days", "3650", "-subj", "/C=BR/O=ICP-Brasil/CN=AC TESTE ICP-BRASIL"})
              .first != 0)
    return {};
  if (RunToolWithErrors(openssl, {"x509", "-req", "-in", "device.csr", "-CA", "icp-authority.pem", "-CAkey", "icp-authority.key",
                        "-CAcreateserial", "-days", "365", "-out", "device.pem"})
          .first != 0)
    return {};
  return ReadFile("device.pem");
}

void EmulatorTest::ActivateAndAssociate() {
  const std::vector<std::string> activated = Fields(AtivarSAT(1, 1, kCode.c_str(), "08723218000186", 35));
  ASSERT_EQ(activated[1], "04000");
  ASSERT_EQ(activated.size(), 6u);
  g_lastRequest = activated[5];
  ASSERT_EQ(Fields(AssociarAssinatura(2, kCode.c_str(), kCnpjs.c_str(), kSign.c_str()))[1], "13000");
}

std::string EmulatorTest::DeviceLog() {
  const std::vector<std::string> f = Fields(ExtrairLogs(NextSession(), kCode.c_str()));
  EXPECT_EQ(f[1], "15000");
  // A failed EXPECT does not end the function, so the size is tested before index 5 is read.
  return f.size() > 5 ? Base64Decode(f[5]) : "";
}
