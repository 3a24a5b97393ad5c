// Port discovery over a small fake sysfs tree: markers, the later match
// winning, case, FixarPorta, and the COM numbering rule.
#include "api/tavsat_api.h"
#include "platform/posix/linux_ports.h"
#include "support/fake_sysfs.h"
#include "support/test_env.h"

namespace {

// Every test gets its own fake sysfs tree under the scratch directory, and the platform layer is
// pointed at it for as long as the test runs. Ports are added to the tree first and listed
// afterwards.
class DiscoveryTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    root_ = dir_ + "/sys";
    MakeSysfsTree(root_);
    plat::SetSysfsRootForTest(root_.c_str());
    WriteIni({});
  }
  void TearDown() override {
    // The override is global to the process, so it is taken back before the scratch directory goes
    // and the next test starts.
    plat::SetSysfsRootForTest(nullptr);
    ScratchTest::TearDown();
  }
  void AddUsbPort(const std::string& kernel, const std::string& maker, const std::string& product) {
    ::AddUsbPort(root_, kernel, maker, product);
  }
  // The buffer starts zeroed, so a search that writes nothing reads as the empty string, which the
  // tables below use for "no SAT found".
  std::string Found() {
    char result[256] = {};
    vListComPorts(result);
    return result;
  }
  std::string root_;
};

TEST_F(DiscoveryTest, PortsListedWithTheirComNumberAndFriendlyName) {
  AddUsbPort("ttyACM0", "Tanca", "TAVSAT K19");
  AddUsbPort("ttyUSB2", "FTDI", "FT232R");
  plat::MakeDir((root_ + "/class/tty/ttyS0").c_str());  // no USB strings: not listed
  const std::vector<plat::PortInfo> ports = plat::ListSerialPorts([](plat::PortEvent, long) {});
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].number, 101);
  EXPECT_EQ(ports[0].friendlyName, "Tanca TAVSAT K19 (COM101)");
  EXPECT_EQ(ports[1].name, "COM203");
}

TEST_F(DiscoveryTest, MarkersDecideAndTheLaterMatchWins) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> ports;  // kernel name, product
    std::string expected;
  };
  // Both TAVSAT and SAT-K19 mark a SAT, whichever comes first, and the lower-case spelling does
  // not. In the last row the later port has no marker, so ttyACM2 keeps its match: 101 + 2 gives
  // COM103.
  const Case cases[] = {
      {{{"ttyACM0", "TAVSAT"}, {"ttyACM1", "TAVSAT"}}, "COM102"},
      {{{"ttyACM0", "TAVSAT"}, {"ttyACM1", "SAT-K19"}}, "COM102"},
      {{{"ttyACM0", "SAT-K19"}, {"ttyACM1", "TAVSAT"}}, "COM102"},
      {{{"ttyACM0", "tavsat"}, {"ttyACM1", "Modem"}}, ""},
      {{{"ttyACM2", "TAVSAT"}, {"ttyACM10", "Modem"}}, "COM103"},
  };
  for (const Case& c : cases) {
    // The old tree is removed while root_ still names it; SetUp then assigns root_ again, builds
    // an empty tree and writes a fresh SAT.ini. No port of one row is left for the next.
    plat::RemoveTree(root_.c_str());
    SetUp();
    for (const auto& [kernel, product] : c.ports) AddUsbPort(kernel, "Maker", product);
    EXPECT_EQ(Found(), c.expected);
  }
}

TEST_F(DiscoveryTest, FixedPortOverridesOnlyAFoundDevice) {
  struct Case { const char* fixed; bool device; std::string expected; };
  // A fixed port is returned even if no listed port has that number, but only when a marked device
  // was found. Values without the COM prefix or without digits are ignored, so COM101 from the
  // search stands, and a trailing carriage return is dropped.
  const Case cases[] = {{"COM9", true, "COM9"}, {"COM101", true, "COM101"}, {"COM9", false, ""},
                        {"12", true, "COM101"}, {"COM", true, "COM101"}, {"COM9\r", true, "COM9"}};
  for (const Case& c : cases) {
    plat::RemoveTree(root_.c_str());
    SetUp();
    if (c.device) AddUsbPort("ttyACM0", "Maker", "TAVSAT");
    WriteIni({{"SERIAL_PORT_CONFIG.FixarPorta", c.fixed}});
    EXPECT_EQ(Found(), c.expected) << c.fixed;
  }
}

// The marker starts only after 150 letters and a space, so a search that cut the friendly name
// short would miss it.
TEST_F(DiscoveryTest, LongFriendlyNameIsExaminedWhole) {
  AddUsbPort("ttyACM0", std::string(150, 'm'), "TAVSAT");
  EXPECT_EQ(Found(), "COM101");
}

// The kernel's own layout: the class entry and the device link are relative
// links, and the USB strings sit three folders above the tty.
TEST_F(DiscoveryTest, RelativeLinksOfTheKernelLeadToTheUsbStrings) {
  const std::string usb = root_ + "/devices/pci0000:00/usb1/1-1";
  const std::string tty = usb + "/1-1:1.0/ttyUSB0/tty/ttyUSB0";
  // Parents come before children, so each folder exists when the next one is made inside it.
  for (const std::string& d : {root_ + "/devices/pci0000:00", root_ + "/devices/pci0000:00/usb1", usb,
                               usb + "/1-1:1.0", usb + "/1-1:1.0/ttyUSB0", usb + "/1-1:1.0/ttyUSB0/tty", tty})
    plat::MakeDir(d.c_str());
  WriteFile(usb + "/manufacturer", "FTDI\n");
  WriteFile(usb + "/product", "TAVSAT\n");
  // Relative targets resolve from the folder holding the link. From class/tty two steps up is the
  // root; from the tty folder three steps up is 1-1:1.0, whose ttyUSB0 is the device.
  tplat::PublishLink(root_ + "/class/tty", "ttyUSB0", "../../devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0");
  tplat::PublishLink(tty, "device", "../../../ttyUSB0");
  const std::vector<plat::PortInfo> ports = plat::ListSerialPorts([](plat::PortEvent, long) {});
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].friendlyName, "FTDI TAVSAT (COM201)");
}

// ttyACM ports come from cdc_acm and ttyUSB ports from usb-serial: without
// either driver there is no USB serial port to find.
TEST_F(DiscoveryTest, PortsAreFoundOnlyWhileAUsbSerialDriverIsLoaded) {
  struct Case { std::vector<const char*> drivers; std::string expected; };
  // Either driver folder is enough, whatever the kind of port: the last row finds a ttyACM port
  // with only usb-serial present.
  const Case cases[] = {{{}, ""}, {{"/bus/usb/drivers/cdc_acm"}, "COM101"}, {{"/bus/usb-serial"}, "COM101"}};
  for (const Case& c : cases) {
    plat::RemoveTree(root_.c_str());
    SetUp();
    // Both driver folders are removed first, so that only those the row names exist when the
    // search runs.
    for (const char* d : {"/bus/usb/drivers/cdc_acm", "/bus/usb-serial"}) plat::RemoveTree((root_ + d).c_str());
    for (const char* d : c.drivers) plat::MakeDir((root_ + d).c_str());
    AddUsbPort("ttyACM0", "Maker", "TAVSAT");
    EXPECT_EQ(Found(), c.expected) << c.drivers.size();
  }
}

// The number is the kernel index plus 1 for ttyS, 101 for ttyACM and 201 for ttyUSB, so ttyUSB5
// gives 206. Zero means no COM number: another prefix, a missing index, or an index too large, as
// in ttyUSB100.
TEST(ComNumberingTest, FixedRuleBothWays) {
  struct Case { const char* kernel; int com; };
  for (const Case& c : {Case{"ttyS0", 1}, Case{"ttyS31", 32}, Case{"ttyACM0", 101}, Case{"ttyUSB5", 206},
                        Case{"ttyAMA0", 0}, Case{"ttyACM", 0}, Case{"ttyUSB100", 0}})
    EXPECT_EQ(plat::ComNumberOfKernelName(c.kernel), c.com) << c.kernel;
}

}  // namespace
