// Opening and closing ports, and the protocol-log folder's retention.
#include <chrono>
#include <filesystem>

#include "api/tavsat_api.h"
#include "support/test_env.h"

namespace {

class SerialPortTest : public ScratchTest {};

TEST_F(SerialPortTest, MissingPortFailsAfterThreeImmediateTries) {
  WriteIni({});
  plat::Handle h = plat::kNoHandle;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(cSerialOpenW(8, &h), SAT_API_ERR_WIN_DEV_NOT_FOUND);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(h, plat::kNoHandle);
  EXPECT_EQ(gl_hComm, plat::kNoHandle);
}

TEST_F(SerialPortTest, EmulatorPortByNameAndItsSwitch) {
  FakeDevice device("x", 7);
  tplat::PublishLink(ports_, "CNCA0", ports_ + "/COM7");
  plat::Handle h = plat::kNoHandle;
  WriteIni({{"SAT_EMULATOR.Enable", "0"}});
  UpdateTavSatConfiguration();
  EXPECT_EQ(cSerialOpenW(0, &h), SAT_API_ERR_WIN_DEV_NOT_FOUND);
  WriteIni({{"SAT_EMULATOR.Enable", "1"}, {"SAT_EMULATOR.SerialPortWindows", "CNCA0"}});
  UpdateTavSatConfiguration();
  ASSERT_EQ(cSerialOpenW(0, &h), 0);
  EXPECT_TRUE(plat::IsOpen(h));
  EXPECT_EQ(gl_hComm, h);
  EXPECT_EQ(cSerialSettingsW(&h), 0);
  EXPECT_EQ(cSerialCloseW(&h), 0);
  EXPECT_EQ(cSerialCloseW(&h), SAT_API_WRN_WIN_DEV_COMM_CLOSED);
  EXPECT_EQ(gl_hComm, plat::kNoHandle);
}

TEST_F(SerialPortTest, OpenPortIsExclusive) {
  FakeDevice device("x", 7);
  plat::Handle first = plat::kNoHandle, second = plat::kNoHandle;
  ASSERT_EQ(plat::SerialOpen("COM7", &first), plat::OpenResult::kOk);
  EXPECT_EQ(plat::SerialOpen("COM7", &second), plat::OpenResult::kBusy);
  plat::SerialClose(first);
  EXPECT_EQ(plat::SerialOpen("COM7", &second), plat::OpenResult::kOk);
  plat::SerialClose(second);
}

TEST_F(SerialPortTest, RetentionDeletesOneFileOnceTenAreThere) {
  WriteIni({});
  plat::MakeDir("Log");
  EXPECT_EQ(GetFiles(), SAT_API_ERR_WIN_FILE_NOT_FOUND);
  for (int i = 0; i < 9; ++i) WriteFile("Log/" + std::to_string(i) + ".txt", "x");
  WriteFile("Log/other.log", "x");
  EXPECT_EQ(GetFiles(), 9);
  EXPECT_EQ(plat::ListFolder("Log", ".txt").size(), 9u);
  WriteFile("Log/9.txt", "x");
  EXPECT_EQ(GetFiles(), 10);
  EXPECT_EQ(plat::ListFolder("Log", ".txt").size(), 9u);
}

// A listing of a folder that had not changed for a while is kept, until a
// name in the folder changes: a file added after it counts at once.
TEST_F(SerialPortTest, RetentionSeesAFileAddedAfterAKeptListing) {
  WriteIni({});
  plat::MakeDir("Log");
  for (int i = 0; i < 9; ++i) WriteFile("Log/" + std::to_string(i) + ".txt", "x");
  std::filesystem::last_write_time("Log", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(GetFiles(), 9);
  EXPECT_EQ(GetFiles(), 9);
  WriteFile("Log/9.txt", "x");
  EXPECT_EQ(GetFiles(), 10);
  EXPECT_EQ(plat::ListFolder("Log", ".txt").size(), 9u);
  EXPECT_EQ(GetFiles(), 9);
}

// A young Log folder, as a till's is on its first day, is listed once its
// change time is a clock tick old when the file system keeps fractions of a
// second; on the whole second (FAT steps by two) it waits two seconds. Kept
// shows as a file added behind the folder's unchanged time going uncounted.
TEST_F(SerialPortTest, YoungFolderIsListedAgainOnlyWithinItsFileSystemsTimeStep) {
  using namespace std::chrono;
  namespace fs = std::filesystem;
  WriteIni({});
  struct Case { const char* what; microseconds age; bool wholeSecond; bool kept; };
  const Case cases[] = {
      {"an hour old", hours(1), false, true},
      {"half a second old, with a fraction", milliseconds(500), false, true},
      {"stamped ahead of the clock", -seconds(1), false, false},
      {"on the whole second, under two seconds old", microseconds(0), true, false},
  };
  for (const Case& c : cases) {
    fs::remove_all("Log");
    plat::MakeDir("Log");
    for (int i = 0; i < 9; ++i) WriteFile("Log/" + std::to_string(i) + ".txt", "x");
    auto at = fs::file_time_type::clock::now() - c.age;
    if (c.wholeSecond) at = floor<seconds>(at);
    else if (duration_cast<microseconds>(at.time_since_epoch()).count() % 1000000 == 0) at -= microseconds(1);
    fs::last_write_time("Log", at);
    EXPECT_EQ(GetFiles(), 9) << c.what;
    WriteFile("Log/9.txt", "x");
    fs::last_write_time("Log", at);
    EXPECT_EQ(GetFiles(), c.kept ? 9 : 10) << c.what;
  }
}

}  // namespace
