// The system as one run of the launcher meets it. The run sequence and the parts it calls
// decide; what they do to the system goes through RunEffects, and what they read of it
// through RunReads. The launcher runs with the host itself (the default); kitcheck runs the
// same sequence with an implementation that records every effect instead of making it and
// answers every read as the system would answer after those effects, for this host or as
// the other host would see the same files. The log has its own sink (log/logger.h).
#pragma once

#include <cstddef>
#include <string>

#include "cleanup/clean_host.h"
#include "env/host_env.h"
#include "process/run_failure.h"

namespace NamedMutex {
struct Handle;
}

class RunEffects {
 public:
  virtual ~RunEffects() = default;

  // Host::CreateFolderTree: a folder with its missing parents; its codes.
  virtual int CreateFolderTree(const std::string& path) = 0;
  // Host::SetCurrentDir.
  virtual bool SetCurrentDir(const std::string& path) = 0;
  // NamedMutex::Create and NamedMutex::Close: a probe (initialOwner false) or the
  // product's own mutex (true). The handle may be null when the status tells enough.
  virtual NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) = 0;
  virtual void CloseMutex(NamedMutex::Handle* handle) = 0;
  // Messages::Show: a message box on Windows, standard error on POSIX.
  virtual void ShowMessage(const std::string& text) = 0;
  // A line on standard error (the console line of an early stop), a line end added.
  virtual void WriteErrorLine(const std::string& line) = 0;
  // The three ways of running the child (ExeProc): captured, plain, detached. A run that
  // gives -1 because its child could not be started or waited for says why in *failure.
  virtual int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine,
                          ExeProc::Failure* failure) = 0;
  virtual int RunPlain(const std::string& commandLine, ExeProc::Failure* failure) = 0;
  virtual int RunDetached(const std::string& commandLine, ExeProc::Failure* failure) = 0;
  // CleanHost::WriteNew: the clean-up script, made only as a new file.
  virtual CleanHost::Written WriteNew(const std::string& path, const std::string& text, int* error) = 0;
};

class RunReads {
 public:
  virtual ~RunReads() = default;

  // Host::CurrentDir, Host::FullPath (a relative path taken against CurrentDir),
  // Host::PathExists, Host::IsDirectory.
  virtual std::string CurrentDir() = 0;
  virtual std::string FullPath(const std::string& path) = 0;
  virtual bool PathExists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // The first `size` bytes of a file (fewer when it is shorter); empty when it cannot be read.
  virtual std::string FileStart(const std::string& path, std::size_t size) = 0;
  // CleanHost::Find, CleanHost::ToOem, CleanHost::ShortPath.
  virtual bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) = 0;
  virtual bool ToOem(const std::string& ansi, std::string* oem) = 0;
  virtual bool ShortPath(const std::string& path, std::string* shortPath) = 0;
  // Host::GetEnv, Host::AccountHome.
  virtual bool GetEnv(const std::string& name, std::string* value) = 0;
  virtual bool AccountHome(std::string* home) = 0;
  // ProfileReader::GetString.
  virtual std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer,
                                  std::size_t size, const std::string& file) = 0;
  // Host::ProbePlatform, Host::ReadVersion.
  virtual Host::PlatformProbe ProbePlatform() = 0;
  virtual bool ReadVersion(bool extended, Host::VersionRecord* record) = 0;
  // Messages::Visible: whether a message shown can reach a person.
  virtual bool DisplayVisible() = 0;
  // std::rand(): the C runtime's next number.
  virtual int Rand() = 0;
};

// The host itself.
RunEffects& HostEffects();
RunReads& HostReads();

// The ones in use: the host's, unless a RunSystemScope has put others in their place.
RunEffects& Effects();
RunReads& Reads();

// Puts effects and reads in place for its lifetime (kitcheck, tests); restores the
// previous ones when it ends.
class RunSystemScope {
 public:
  RunSystemScope(RunEffects& effects, RunReads& reads);
  ~RunSystemScope();
  RunSystemScope(const RunSystemScope&) = delete;
  RunSystemScope& operator=(const RunSystemScope&) = delete;

 private:
  RunEffects* savedEffects_;
  RunReads* savedReads_;
};
