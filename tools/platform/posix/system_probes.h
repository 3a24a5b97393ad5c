// What a support check asks of a Linux system: device nodes and their
// owners, the user's groups and rights, and running processes.
#pragma once

#include <string>
#include <vector>

namespace tplat {

struct NodeInfo {
  bool exists = false;  // the path, followed through links
  bool isLink = false;
  bool isCharDevice = false;
  bool isDirectory = false;
  unsigned mode = 0;  // permission bits
  unsigned uid = 0, gid = 0;
  std::string owner, group;  // names, or the numbers when they have none
  unsigned major = 0, minor = 0;
};
NodeInfo InspectNode(const std::string& path);
// The calling user may read and write it (as open would decide).
bool MayReadWrite(const std::string& path);
// The calling user may create files in the folder.
bool MayWriteIn(const std::string& folder);
std::string UserName();
// The user belongs to the group (primary or supplementary).
bool InGroup(const std::string& group);
// A process whose command name is comm runs, by the process folder at procRoot.
bool ProcessRunning(const std::string& procRoot, const std::string& comm);
// The processes of that name: their id, command line (blanks between its
// arguments) and one variable of their environment, where it may be read.
struct ProcessSeen {
  std::string pid;
  std::string commandLine;
  bool environmentRead = false;
  bool variableSet = false;
  std::string variable;
};
std::vector<ProcessSeen> ProcessesNamed(const std::string& procRoot, const std::string& comm,
                                        const std::string& variable);

// The entries of a folder whose names start with prefix, each with what it
// links to (empty when it is no link), in name order.
struct FolderLink {
  std::string name;
  std::string target;
};
std::vector<FolderLink> LinksIn(const std::string& folder, const std::string& prefix);

}  // namespace tplat
