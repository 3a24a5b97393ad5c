// On Linux the emulator's port may be named by its device path
// ([SAT_EMULATOR] SerialPortLinux), a link that tavsat-emu --link makes; a
// path that is no device leaves the port to SerialPortWindows.
#include "support/test_env.h"
#include "tavsat.h"

namespace {

class EmulatorPortPathTest : public ScratchTest {};

TEST_F(EmulatorPortPathTest, SerialPortLinuxNamesTheEmulatorWhenItIsADevice) {
  const std::string link = dir_ + "/tavsat-emu";
  Emulator byLink({"--link", link}, 8);
  ASSERT_TRUE(byLink.ready());
  Emulator byCom({"--quirks", "busy-detail", "--busy", "100"}, 7);  // tells the two apart
  ASSERT_TRUE(byCom.ready());
  WriteFile(dir_ + "/plain-file", "not a device\n");
  struct Case { std::string setting; const char* reply; };
  const Case cases[] = {
      {link, "000001|08000|SAT em operação.||"},            // the link to the pty
      {byLink.device(), "000002|08000|SAT em operação.||"},  // the pty itself
      {dir_ + "/missing", "000003|08098|0000|SAT em processamento. Tente novamente.||"},
      {dir_ + "/plain-file", "000004|08098|0000|SAT em processamento. Tente novamente.||"},
      {"", "000005|08098|0000|SAT em processamento. Tente novamente.||"},
  };
  int session = 1;
  for (const Case& c : cases) {
    WriteEmulatorIni({{"SAT_EMULATOR.SerialPortLinux", c.setting}});
    EXPECT_EQ(std::string(ConsultarSAT(session++)), c.reply) << c.setting;
  }
}

// A device that is no terminal is never written as a port.
TEST_F(EmulatorPortPathTest, DeviceThatIsNoTerminalIsRefusedAndNamed) {
  WriteEmulatorIni({{"SAT_EMULATOR.SerialPortLinux", "/dev/null"}, {"LOG.LogMode", "1"}});
  EXPECT_EQ(std::string(ConsultarSAT(1)), "SAT Erro[-01000]Win Erro de Comunicacao com SAT L[2075] F[Communicate] ");
  EXPECT_NE(TraceLogText().find("Dev[\\\\?\\/dev/null]SAT_API_ERR_WIN_DEV_NOT_FOUND"), std::string::npos);
}

TEST_F(EmulatorPortPathTest, LinkIsRemovedOnExitAndAFileIsNeverReplaced) {
  const std::string link = dir_ + "/tavsat-emu";
  {
    Emulator emu({"--link", link}, 8);
    ASSERT_TRUE(emu.ready());
    plat::FileStatus st{};
    ASSERT_TRUE(plat::Stat(link.c_str(), &st));
    EXPECT_EQ(st.mode & plat::kTypeMask, plat::kTypeChr);
  }
  plat::FileStatus st{};
  EXPECT_FALSE(plat::Stat(link.c_str(), &st));
  WriteFile(link, "mine\n");
  tplat::Child child;
  ASSERT_TRUE(tplat::Spawn({TAVSAT_EMU_PATH, "--com", "8", "--link", link}, &child));
  EXPECT_EQ(tplat::Wait(&child), 1);
  EXPECT_EQ(ReadFile(link), "mine\n");
}

}  // namespace
