// What the tests and the benchmarks need of the system beside the programs
// they drive: scratch folders, the working folder, the environment, file
// times and sizes, another user, and what a benchmark measures of itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace scratch {

std::string MakeTempDir(const char* prefix);
bool ChangeDir(const char* path);
std::string CurrentDir();
void SetEnv(const char* name, const char* value);
bool SetFileMTime(const char* path, std::int64_t mtime);
// Limits the size of every file this process writes, as a full disk would:
// a write past it fails (the signal it raises is ignored); 0 lifts it.
bool LimitFileSize(std::int64_t bytes);
// Runs body in a child process as an unprivileged user (as nobody when this
// process is root); the child's exit status: body's result, 125 when the
// child could not become another user, or -1.
int RunUnprivileged(const std::function<int()>& body);

// CPU time that the calling thread has used so far, in microseconds.
std::int64_t ThreadCpuMicros();
// The resident memory of this process, and how much of [p, p + n) is
// resident, in bytes.
std::size_t ProcessResidentBytes();
std::size_t ResidentBytes(const void* p, std::size_t n);

}  // namespace scratch
