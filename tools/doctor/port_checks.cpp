// The road to the device: the serial ports and which one is the SAT, the
// emulator's port, the port folder and the device lock, the user's right to
// open the port, and ModemManager.
#include <cstdio>
#include <cstdlib>

#include "tools/platform/platform_tools.h"
#include "tavsat_shared.h"
#include "lib/kept/archive_folder.h"
#include "doctor/doctor.h"
#include "doctor/ini_view.h"
#include "tools/platform/posix/library_ports.h"
#include "tools/platform/posix/system_probes.h"

namespace {

// Works out how a till reaches its SAT and turns each obstacle on the way into a finding with a
// verdict, a summary and advice. LookAtTill has to run first: it gathers the settings and the port
// search into a TillView, and the port, access and ModemManager checks take the port and device in
// it as given. COMn names become device paths through the port folder first and the kernel's
// numbering second. A name without COM and a number of at least 1 yields an empty path, which
// callers must test for. Checks return at the first answer that settles them, so later steps rely
// on the earlier tests.
int ComNumber(const std::string& name) {
  return name.compare(0, 3, "COM") == 0 ? std::atoi(name.c_str() + 3) : 0;
}

// The device that COMn names for the library: the port folder's link, else
// the kernel tty of the numbering rule.
std::string DeviceOfCom(const std::string& name) {
  // atoi gives 0 when no digits follow the prefix, so COM and COMx end here just like a name
  // without COM. CheckEmulator reads the empty result as "not a COMn name".
  const int n = ComNumber(name);
  if (n < 1) return {};
  const std::string folder = tplat::PortsDir();
  if (folder.empty()) return tplat::KernelDeviceOfComNumber(n);
  const tplat::NodeInfo link = tplat::InspectNode(folder + "/" + name);
  // A link whose target is gone has isLink set but not exists. Its path is still returned, so that
  // CheckDeviceAccess can report the dead link instead of judging the kernel tty of the same
  // number.
  if (link.exists || link.isLink) return folder + "/" + name;
  return tplat::KernelDeviceOfComNumber(n);
}

// Pads to four octal digits, so mode 0660 prints as 0660 and not 660; snprintf cuts a longer
// number to fit buf.
std::string Octal(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode);
  return buf;
}

std::string NodeText(const std::string& path, const tplat::NodeInfo& n) {
  return path + " (mode " + Octal(n.mode) + ", " + n.owner + ":" + n.group + (n.isLink ? ", a link" : "") + ")";
}

// The sysfs root is a setting that outlives the call, so it is put back with nullptr once the list
// is taken. The listener does nothing because only the returned list is wanted.
std::vector<tplat::PortInfo> Ports(const DoctorEnv& env) {
  tplat::SetSysfsRootForTest(env.sysfsRoot.c_str());
  std::vector<tplat::PortInfo> ports = tplat::ListSerialPorts([](tplat::PortEvent, long) {});
  tplat::SetSysfsRootForTest(nullptr);
  return ports;
}

}  // namespace

TillView LookAtTill(const DoctorEnv& env) {
  TillView t;
  std::string text;
  t.iniReadable = tplat::ReadWholeFile(kIniFile, &text) == tplat::ReadResult::kOk;
  // Searching backwards from position 0 can match only the first character: 1 switches the
  // emulator on, while 0 or an empty value leaves it off.
  t.emulatorOn = IniValue("SAT_EMULATOR", "Enable").rfind('1', 0) == 0;
  t.emulatorPort = IniValue("SAT_EMULATOR", "SerialPortWindows");
  t.emulatorPath = IniValue("SAT_EMULATOR", "SerialPortLinux");
  t.fixedPort = IniValue("SERIAL_PORT_CONFIG", "FixarPorta");
  bool present = false;
  const std::string logFolder = IniValue("LOG", "LogFilePath", &present);
  // An empty LogFilePath is treated like a missing one: the folder that TillView starts with
  // stays.
  if (present && !logFolder.empty()) t.logFolder = logFolder;
  const ArchiveSetting archive = ArchiveSettingOf(text);
  t.archiveOn = archive.on;
  t.archiveFolder = archive.folder;

  // The search runs under the same sysfs root as Ports, so that CheckPorts can compare the name
  // found here with the names it lists.
  tplat::SetSysfsRootForTest(env.sysfsRoot.c_str());
  // Zeroed so that a search that writes nothing leaves an empty string, which means no SAT below.
  char found[256] = {};
  vListComPorts(found);
  tplat::SetSysfsRootForTest(nullptr);
  t.satPort = found;
  // A SAT that was found comes before the emulator, even with the emulator switched on. With
  // neither, satDevice stays empty and CheckDeviceAccess has nothing to open.
  if (!t.satPort.empty()) {
    t.satDevice = DeviceOfCom(t.satPort);
  } else if (t.emulatorOn) {
    const tplat::NodeInfo byPath = tplat::InspectNode(t.emulatorPath);
    // SerialPortLinux counts only when it names a character device; otherwise SerialPortWindows is
    // resolved like any COMn name. CheckEmulator explains the choice in this same order, so a
    // change here needs one there.
    t.satDevice = !t.emulatorPath.empty() && byPath.isCharDevice ? t.emulatorPath : DeviceOfCom(t.emulatorPort);
  }
  return t;
}

Finding CheckPorts(const DoctorEnv& env, const TillView& till) {
  Finding f{"serial ports", Verdict::kPass, "", {}, ""};
  const std::vector<tplat::PortInfo> ports = Ports(env);
  for (const tplat::PortInfo& p : ports) {
    std::string line = p.name + " " + tplat::KernelDeviceOfComNumber(p.number) + " \"" + p.friendlyName + "\": ";
    // The chosen port is tested first, since it usually carries a marker too and would otherwise
    // be described as passed over.
    if (p.name == till.satPort) line += "the SAT port";
    else if (!SatPortMarker(p.friendlyName).empty()) line += "carries a marker, but " + till.satPort + " is taken (the later match, or FixarPorta)";
    else line += "not a SAT: its name carries neither TAVSAT nor SAT-K19";
    f.details.push_back(line);
  }
  if (!till.fixedPort.empty()) f.details.push_back("FixarPorta=" + till.fixedPort + " overrides a port that is found");
  // The verdict rests on the port LookAtTill chose; the list only supplies the count and the
  // details.
  if (!till.satPort.empty()) {
    f.summary = std::to_string(ports.size()) + " USB serial port(s); the SAT is " + till.satPort;
    return f;
  }
  // A missing device is no failure while the emulator is on: whether the emulator can be reached
  // is for CheckEmulator to judge.
  if (till.emulatorOn) {
    f.verdict = Verdict::kNotApplicable;
    f.summary = "no SAT device among " + std::to_string(ports.size()) + " USB serial port(s): the emulator takes its place";
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = "no SAT device among " + std::to_string(ports.size()) + " USB serial port(s)";
  f.advice = "plug the device in and see that the kernel made a ttyACM port (dmesg | grep cdc_acm); "
             "a USB port whose name lacks TAVSAT or SAT-K19 is another device";
  return f;
}

namespace {

// Where this program looks for COMn names and what it finds there, and
// where the running emulators publish theirs, as lines of details; the
// folder of a running emulator that is not this one, or nothing.
std::string WhereEmulatorsLook(const DoctorEnv& env, std::vector<std::string>* details) {
  // Read only to say where the folder came from; the folder itself is PortsDir's answer. A
  // variable set to nothing is reported as not set.
  const char* set = std::getenv("TAVSAT_PORTS_DIR");
  const std::string folder = tplat::PortsDir();
  details->push_back("port folder: " + (folder.empty() ? "(none usable)" : folder) +
                     (set != nullptr && *set != '\0' ? " (from TAVSAT_PORTS_DIR)" : " (the default: TAVSAT_PORTS_DIR is not set)"));
  std::string links;
  for (const tplat::FolderLink& l : tplat::LinksIn(folder, "COM"))
    links += (links.empty() ? "" : ", ") + l.name + (l.target.empty() ? "" : " -> " + l.target);
  details->push_back("COM names there: " + (links.empty() ? "none" : links));
  std::string elsewhere;
  const std::vector<tplat::ProcessSeen> running = tplat::ProcessesNamed(env.procRoot, "tavsat-emu", "TAVSAT_PORTS_DIR");
  if (running.empty()) details->push_back("running emulators: none that this user can see");
  for (const tplat::ProcessSeen& p : running) {
    // Three cases: an environment that cannot be read gives an empty text, shown as unknown; a set
    // variable gives its folder; an unset one means the default folder, whose path is not worked
    // out here.
    const std::string theirs = !p.environmentRead ? "" : p.variableSet ? p.variable : "the default folder of its user";
    details->push_back("running emulator: process " + p.pid + " (" + p.commandLine.substr(0, 120) + "), port folder " +
                       (theirs.empty() ? "unknown (its environment is not readable)" : theirs));
    // Only an emulator with an explicit, different folder can be named in the advice. When several
    // differ, the last one listed is returned.
    if (p.variableSet && p.variable != folder) elsewhere = p.variable;
  }
  return elsewhere;
}

}  // namespace

Finding CheckEmulator(const DoctorEnv& env, const TillView& till) {
  Finding f{"emulator", Verdict::kNotApplicable, "", {}, ""};
  if (!till.emulatorOn) {
    f.summary = "switched off ([SAT_EMULATOR] Enable=0)";
    return f;
  }
  // Mirrors LookAtTill, where a found SAT keeps the emulator from being used.
  if (!till.satPort.empty()) {
    f.summary = "switched on, but a SAT device is present and is used instead";
    return f;
  }
  const tplat::NodeInfo byPath = tplat::InspectNode(till.emulatorPath);
  if (!till.emulatorPath.empty() && byPath.isCharDevice) {
    f.verdict = Verdict::kPass;
    f.summary = "SerialPortLinux=" + till.emulatorPath + " is a device: the calls go there";
    return f;
  }
  if (!till.emulatorPath.empty())
    f.details.push_back("SerialPortLinux=" + till.emulatorPath + " is no device: SerialPortWindows applies");
  const std::string device = DeviceOfCom(till.emulatorPort);
  const tplat::NodeInfo node = tplat::InspectNode(device);
  // The emptiness test separates a name that is not COMn from a device that is absent; the failure
  // summary below makes the same distinction.
  if (!device.empty() && node.isCharDevice) {
    f.verdict = Verdict::kPass;
    f.summary = "SerialPortWindows=" + till.emulatorPort + " is " + device;
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = device.empty() ? "SerialPortWindows=" + till.emulatorPort + " is not a COMn name"
                             : "SerialPortWindows=" + till.emulatorPort + " (" + device + ") does not exist";
  // Called only on failure, as it adds the folder and process lines to the details. Its result
  // picks the advice: two programs with different port folders, or no emulator to connect to.
  const std::string elsewhere = WhereEmulatorsLook(env, &f.details);
  f.advice = !elsewhere.empty()
                 ? "an emulator runs with the port folder " + elsewhere + ": run this program with TAVSAT_PORTS_DIR=" +
                       elsewhere + ", or start the emulator with this program's folder"
                 : "start the emulator: tavsat-emu --com N with SerialPortWindows=COMN, or tavsat-emu --com N --link "
                   "PATH with SerialPortLinux=PATH";
  return f;
}

Finding CheckPortFolderAndLock() {
  Finding f{"port folder and device lock", Verdict::kPass, "", {}, ""};
  const std::string folder = tplat::PortsDir();
  // Without a usable folder the lock is not tried, and the reason for the refusal becomes the
  // summary.
  if (folder.empty()) {
    f.verdict = Verdict::kFail;
    f.summary = "refused: " + tplat::LockUnavailableReason();
    f.advice = "the folder must belong to the till's user and be writable by nobody else: chmod 700 it, or remove "
               "it and the library makes it again ($TAVSAT_PORTS_DIR moves it)";
    return f;
  }
  f.details.push_back(NodeText(folder, tplat::InspectNode(folder)));
  const tplat::LockHandle lock = tplat::LockOpen(kLockName);
  if (lock == tplat::kNoLock) {
    f.verdict = Verdict::kFail;
    f.summary = "the device lock cannot be opened: " + tplat::LockUnavailableReason();
    f.advice = "give the till's user the port folder " + folder;
    return f;
  }
  // A wait of 0 tries the lock without blocking, so the doctor does not hang behind a busy
  // program. Only a result of 0 means that this call now holds it.
  const long waited = tplat::LockWait(lock, 0);
  // Released at once, and only if it was taken, so that the test does not keep the till's own
  // calls out. The handle is closed in either case.
  if (waited == 0) tplat::LockRelease(lock);
  tplat::LockClose(lock);
  if (waited == 0) {
    f.summary = folder + " is usable and the device lock is free";
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = "the device lock is held by a call of another program";
  f.advice = "wait for that call to end; a program that hangs holding it is found with: fuser -v " + folder + "/*";
  return f;
}

Finding CheckDeviceAccess(const TillView& till) {
  Finding f{"access to the SAT port", Verdict::kNotApplicable, "", {}, ""};
  if (till.satDevice.empty()) {
    f.summary = "no SAT port to open";
    return f;
  }
  const tplat::NodeInfo node = tplat::InspectNode(till.satDevice);
  // A dead link and a missing device both fail here; isLink then tells them apart, because
  // restarting the emulator helps only with the first.
  if (!node.exists) {
    f.verdict = Verdict::kFail;
    f.summary = till.satDevice + " does not exist";
    f.advice = node.isLink ? "the link points at a device that is gone: restart the emulator, or plug the device in"
                           : "plug the device in";
    return f;
  }
  f.details.push_back(NodeText(till.satDevice, node));
  // Membership of dialout is shown as a hint and does not decide the verdict: a user outside the
  // group may still have access by another right.
  f.details.push_back(std::string("user ") + tplat::UserName() + (tplat::InGroup("dialout") ? " is" : " is not") +
                      " in the group dialout");
  if (tplat::MayReadWrite(till.satDevice)) {
    f.verdict = Verdict::kPass;
    f.summary = tplat::UserName() + " may open " + till.satDevice;
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = tplat::UserName() + " may not open " + till.satDevice;
  // Names the group that owns the device now, which need not be dialout when the udev rule has not
  // been applied.
  f.advice = "add the user to the device's group (sudo usermod -aG " + node.group + " " + tplat::UserName() +
             ", then log in again); the package's udev rule gives SAT ports to dialout, mode 0660";
  return f;
}

Finding CheckModemManager(const DoctorEnv& env, const TillView& till) {
  Finding f{"ModemManager", Verdict::kPass, "", {}, ""};
  if (!tplat::ProcessRunning(env.procRoot, "ModemManager")) {
    f.summary = "not running";
    return f;
  }
  const tplat::NodeInfo node = tplat::InspectNode(till.satDevice);
  // An emulator's device leaves satPort empty, so it ends here and is not held against
  // ModemManager.
  if (till.satPort.empty() || !node.isCharDevice) {
    f.summary = "running; no USB SAT port for it to probe";
    return f;
  }
  // udev files its record of a character device under c, major, colon and minor: major 166 with
  // minor 0 gives c166:0.
  const std::string data = env.udevDataRoot + "/c" + std::to_string(node.major) + ":" + std::to_string(node.minor);
  std::string text;
  // The property has to be in udev's record for this very device. A record that cannot be read
  // counts as not told, so the check fails instead of assuming that the rule took effect.
  if (tplat::ReadWholeFile(data.c_str(), &text) == tplat::ReadResult::kOk &&
      text.find("E:ID_MM_DEVICE_IGNORE=1") != std::string::npos) {
    f.summary = "running, and told to leave " + till.satDevice + " alone";
    return f;
  }
  f.verdict = Verdict::kFail;
  f.summary = "running, and not told to leave " + till.satDevice + " alone: its probes disturb the device";
  f.advice = "install the udev rule 60-tavsat.rules (the package does) and run: sudo udevadm control --reload && "
             "sudo udevadm trigger; or stop ModemManager if the till has no modem";
  return f;
}
