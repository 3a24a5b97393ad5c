// The scratch folder of a test, its SAT.ini, and the files it reads back.
#include "support/test_env.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "api/tavsat_api.h"
#include "zyt_sat_utils/zyt_sat_utils.h"

// Binary mode keeps the line breaks as stored; a file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

namespace {
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from == to) return text;
  // The search resumes after the inserted text: when "\n" becomes "\r\n", looking again from the
  // same place would find the new "\n" for ever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
}  // namespace

std::string StoredText(const std::string& text) { return ReplaceAll(text, "\n", plat::kLineBreak); }
std::string ReadText(const std::string& path) { return ReplaceAll(ReadFile(path), plat::kLineBreak, "\n"); }
// With a one-byte line break this is 1324; with a two-byte one each of the 57 breaks adds a byte,
// giving 1381.
std::size_t TemplateSize() { return 1324 + 57 * (std::strlen(plat::kLineBreak) - 1); }

const std::set<std::string>& ExportedNames() {
  static const std::set<std::string> names = {
      "AtivarSAT", "ComunicarCertificadoICPBRASIL", "EnviarDadosVenda", "CancelarUltimaVenda", "ConsultarSAT",
      "TesteFimAFim", "ConsultarStatusOperacional", "ConsultarNumeroSessao", "ConfigurarInterfaceDeRede",
      "AssociarAssinatura", "AtualizarSoftwareSAT", "ExtrairLogs", "BloquearSAT", "DesbloquearSAT",
      "TrocarCodigoDeAtivacao", "ConsultarUltimaSessaoFiscal", "VersaoDllTavSAT"};
  return names;
}

std::string TraceLogText() {
  std::string all;
  for (const std::string& name : plat::ListFolder("Log", "_SAT_api.log")) all += ReadText("Log/" + name);
  for (const std::string& name : plat::ListFolder(".", "_SAT_api.log")) all += ReadText(name);
  return all;
}

void ScratchTest::SetUp() {
  // Taken before the folder changes, since TearDown needs it to find the way back.
  home_ = scratch::CurrentDir();
  dir_ = scratch::MakeTempDir("tavsat-test-");
  ASSERT_FALSE(dir_.empty());
  ASSERT_TRUE(scratch::ChangeDir(dir_.c_str()));
  ports_ = dir_ + "/ports";
  scratch::SetEnv("TAVSAT_PORTS_DIR", ports_.c_str());
  gl_tSat.ucStartMark = 0;
  gl_tSat.ucEndMark = 0;
  gl_hComm = plat::kNoHandle;
}

void ScratchTest::TearDown() {
  // The folder is left before it is removed, so that the next SetUp records a working folder that
  // still exists.
  scratch::ChangeDir(home_.c_str());
  plat::RemoveTree(dir_.c_str());
}

void ScratchTest::WriteIni(const IniEdits& edits) {
  plat::FileStatus st{};
  if (!plat::Stat("SAT.ini", &st)) CreateFile_TavSatIni();
  std::string text = ReadFile("SAT.ini");
  for (const auto& [key, value] : edits) {
    // "LOG.LogMode" splits at its first dot into "[LOG]" and "LogMode"; a section that the text
    // lacks is appended.
    const std::string section = "[" + key.substr(0, key.find('.')) + "]";
    const std::string item = key.substr(key.find('.') + 1);
    size_t at = text.find(section);
    if (at == std::string::npos) {
      text += "\n" + section + "\n";
      at = text.find(section);
    }
    size_t lineStart = text.find('\n', at) + 1;
    const size_t sectionEnd = std::min(text.find('[', lineStart), text.size());
    size_t found = std::string::npos;
    for (size_t p = lineStart; p < sectionEnd; p = text.find('\n', p) + 1) {
      // The character after the name must be '=' or a space, so a longer key that merely begins
      // with this name is passed over.
      if (text.compare(p, item.size(), item) == 0 && (text[p + item.size()] == '=' || text[p + item.size()] == ' ')) {
        found = p;
        break;
      }
      // On a last line without a break, npos + 1 would wrap to 0 and the scan would start over
      // from the top for ever.
      if (text.find('\n', p) == std::string::npos) break;
    }
    const std::string line = item + "=" + value;
    if (found == std::string::npos)
      text.insert(lineStart, line + "\n");
    else
      text.replace(found, text.find('\n', found) - found, line);
  }
  WriteFile("SAT.ini", text);
  // The counter lives across calls, so two edits in the same second get different times, such as
  // now + 1 and now + 2.
  static std::int64_t bump = 0;
  scratch::SetFileMTime("SAT.ini", std::time(nullptr) + (++bump));
}

void ScratchTest::WriteEmulatorIni(const IniEdits& more) {
  IniEdits edits = {{"SAT_EMULATOR.Enable", "1"}, {"SAT_EMULATOR.SerialPortWindows", "COM7"}, {"LOG.LogMode", "4"}};
  for (const char* f : {"ConsultarSAT", "EnviarDadosVenda", "CancelarUltimaVenda", "ExtrairLogs",
                        "ConsultarUltimaSessaoFiscal", "AtivarSAT"})
    edits.push_back({std::string("SAT_TIMEOUT.") + f, "3"});
  // The caller's edits go last: WriteIni applies them in order, so one for LOG.LogMode replaces
  // the 4 set above.
  edits.insert(edits.end(), more.begin(), more.end());
  WriteIni(edits);
}

std::string Frame(const std::string& payload) { return SatFrameOf(payload); }

