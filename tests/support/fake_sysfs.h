// A small sysfs tree for the port listing: the USB serial drivers present,
// and USB serial ports with their manufacturer and product strings.
#pragma once

#include <string>

#include "support/test_env.h"

inline void MakeSysfsTree(const std::string& root) {
  plat::MakeDir(root.c_str());
  for (const char* d : {"/class", "/class/tty", "/devices", "/bus", "/bus/usb", "/bus/usb/drivers",
                        "/bus/usb/drivers/cdc_acm", "/bus/usb-serial"})
    plat::MakeDir((root + d).c_str());
}

// class/tty/<kernel>/device -> devices/usb-<kernel>/<kernel>:1.0
inline void AddUsbPort(const std::string& root, const std::string& kernel, const std::string& maker,
                       const std::string& product) {
  const std::string usb = root + "/devices/usb-" + kernel;
  plat::MakeDir(usb.c_str());
  plat::MakeDir((usb + "/" + kernel + ":1.0").c_str());
  WriteFile(usb + "/manufacturer", maker + "\n");
  WriteFile(usb + "/product", product + "\n");
  plat::MakeDir((root + "/class/tty/" + kernel).c_str());
  tplat::PublishLink(root + "/class/tty/" + kernel, "device", usb + "/" + kernel + ":1.0");
}
