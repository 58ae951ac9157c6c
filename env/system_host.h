// The host behind the system seam (system.h), room by room: each room makes real the
// seam's methods for its own facility, and the program puts the pieces together where the
// rooms meet (launcher/host_system.cpp). This room's part: folders, the current folder,
// standard error, files, the environment and the platform. The other rooms add theirs as
// layers over it (config/system_host.h, guard/system_host.h, process/system_host.h,
// cleanup/system_host.h), so that a room's own unit tests can bind the host of their
// room and the rooms below without linking the rooms above.
#pragma once

#include "env/system.h"

class EnvHostEffects : public SystemEffects {
 public:
  int CreateFolderTree(const std::string& path) override;
  int CreatePrivateFolder(const std::string& path) override;
  void WriteErrorLine(const std::string& line) override;
};

class EnvHostReads : public SystemReads {
 public:
  Host::AnsiText CurrentDir() override;
  Host::AnsiText FullPath(const std::string& path) override;
  bool PathExists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::string FileStart(const std::string& path, std::size_t size) override;
  ProgramLook LookProgram(const std::string& path) override;
  bool GetEnv(const std::string& name, Host::AnsiText* value) override;
  bool AccountHome(std::string* home) override;
  Host::PlatformProbe ProbePlatform() override;
  bool ReadVersion(bool extended, Host::VersionRecord* record) override;
};
