#include "env/system_host.h"

#include <cstdio>

int EnvHostEffects::CreateFolderTree(const std::string& path) { return Host::CreateFolderTree(path); }

int EnvHostEffects::CreatePrivateFolder(const std::string& path) { return Host::CreatePrivateFolder(path); }

void EnvHostEffects::WriteErrorLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

Host::AnsiText EnvHostReads::CurrentDir() { return Host::CurrentDir(); }

Host::AnsiText EnvHostReads::FullPath(const std::string& path) { return Host::FullPath(path); }

bool EnvHostReads::PathExists(const std::string& path) { return Host::PathExists(path); }

bool EnvHostReads::IsDirectory(const std::string& path) { return Host::IsDirectory(path); }

std::string EnvHostReads::FileStart(const std::string& path, std::size_t size) {
  // stdio, not a file stream: streams would bring the C++ locale machinery into the
  // Windows programs, several hundred kilobytes.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return std::string();
  std::string bytes(size, '\0');
  bytes.resize(std::fread(&bytes[0], 1, size, in));
  std::fclose(in);
  return bytes;
}

SystemReads::ProgramLook EnvHostReads::LookProgram(const std::string& path) {
  if (Host::IsDirectory(path)) return ProgramLook::kFolder;
  if (!Host::PathExists(path)) return ProgramLook::kMissing;
  return Host::MayRun(path) ? ProgramLook::kRunnable : ProgramLook::kNotRunnable;
}

bool EnvHostReads::GetEnv(const std::string& name, Host::AnsiText* value) { return Host::GetEnv(name, value); }

bool EnvHostReads::AccountHome(std::string* home) { return Host::AccountHome(home); }

Host::PlatformProbe EnvHostReads::ProbePlatform() { return Host::ProbePlatform(); }

bool EnvHostReads::ReadVersion(bool extended, Host::VersionRecord* record) {
  return Host::ReadVersion(extended, record);
}
