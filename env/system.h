// The system as one run of the launcher meets it. The run sequence and the parts it calls
// decide; what they do to the system goes through SystemEffects, and what they read of it
// through SystemReads. The launcher runs with the host itself (the default, each room's
// facility implemented by its room: system_host.h); kitcheck runs the same
// sequence with an implementation that records every effect instead of making it and
// answers every read as the system would answer after those effects, for this host or as
// the other host would see the same files. The log has its own sink (log/logger.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "env/host_env.h"

// An open mutex (or lock file) of the exclusion protocol: opaque here, made by NamedMutex.
namespace NamedMutex {
struct Handle;
}

// Why a run of the child ended without an exit code of the child's: the call that failed,
// the system's code and the system's own words for it (ExeProc::Failure).
struct ChildFailure {
  enum class Stage { kNone, kStart, kWait };
  Stage stage = Stage::kNone;  // kStart: no child ran; kWait: it ran, its end was lost
  int code = 0;                // errno on POSIX, the last error on Windows
  std::string text;            // the system's words for the code
};

// Why a system call failed: the system's code and its own words for it.
struct SystemReason {
  int code = 0;      // errno on POSIX, the last error on Windows
  std::string text;  // the system's words, on one line
};

// What came of writing a file that must be new (the clean-up script).
enum class WriteNewResult { kDone, kTaken, kOpenFailed, kWriteFailed };

class SystemEffects {
 public:
  virtual ~SystemEffects() = default;

  // Host::CreateFolderTree: a folder with its missing parents; its codes.
  virtual int CreateFolderTree(const std::string& path) = 0;
  // Host::CreatePrivateFolder: one new folder for the account alone; its codes.
  virtual int CreatePrivateFolder(const std::string& path) = 0;
  // Host::SetCurrentDir; on failure why it failed in *reason, when given.
  virtual bool SetCurrentDir(const std::string& path, SystemReason* reason) = 0;
  // NamedMutex::Create and NamedMutex::Close: the product's own mutex (initialOwner
  // true). The handle may be null when the status tells enough.
  virtual NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) = 0;
  virtual void CloseMutex(NamedMutex::Handle* handle) = 0;
  // Messages::Show: a message box on Windows, standard error on POSIX.
  virtual void ShowMessage(const std::string& text) = 0;
  // A line on standard error (the console line of an early stop, a warning the caller
  // must see), a line end added.
  virtual void WriteErrorLine(const std::string& line) = 0;
  // The three ways of running the child (ExeProc): captured, plain, detached. A run that
  // gives -1 because its child could not be started or waited for says why in *failure.
  virtual int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine,
                          ChildFailure* failure) = 0;
  virtual int RunPlain(const std::string& commandLine, ChildFailure* failure) = 0;
  virtual int RunDetached(const std::string& commandLine, ChildFailure* failure) = 0;
  // CleanHost::WriteNew: the clean-up script, made only as a new file.
  virtual WriteNewResult WriteNew(const std::string& path, const std::string& text, int* error) = 0;
};

class SystemReads {
 public:
  virtual ~SystemReads() = default;

  // Host::CurrentDir, Host::FullPath (a relative path taken against CurrentDir), each in
  // the form the narrow calls may use and not exact where there is none,
  // Host::PathExists, Host::IsDirectory.
  virtual Host::AnsiText CurrentDir() = 0;
  virtual Host::AnsiText FullPath(const std::string& path) = 0;
  virtual bool PathExists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // The first `size` bytes of a file (fewer when it is shorter); empty when it cannot be read.
  virtual std::string FileStart(const std::string& path, std::size_t size) = 0;
  // What a start of a program finds at a path (the program search's look at each place):
  // nothing, a file that may be run, a file without the right to run it (POSIX: no
  // execute bit for this account), a folder, or a place this reader cannot look at. By
  // default told by PathExists and IsDirectory, every file taken as one that may be run.
  enum class ProgramLook { kMissing, kRunnable, kNotRunnable, kFolder, kUnknown };
  virtual ProgramLook LookProgram(const std::string& path);
  // NamedMutex::Look: a probe of another program's mutex, which makes nothing.
  virtual unsigned LookMutex(const std::string& name) = 0;
  // CleanHost::Find, CleanHost::ToOem, CleanHost::ShortPath.
  virtual bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) = 0;
  virtual bool ToOem(const std::string& ansi, std::string* oem) = 0;
  virtual bool ShortPath(const std::string& path, std::string* shortPath) = 0;
  // Host::GetEnv, Host::AccountHome.
  virtual bool GetEnv(const std::string& name, Host::AnsiText* value) = 0;
  virtual bool AccountHome(std::string* home) = 0;
  // ProfileReader::GetString.
  virtual std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer,
                                  std::size_t size, const std::string& file) = 0;
  // Host::ProbePlatform, Host::ReadVersion.
  virtual Host::PlatformProbe ProbePlatform() = 0;
  virtual bool ReadVersion(bool extended, Host::VersionRecord* record) = 0;
  // Messages::Visible: whether a message shown can reach a person.
  virtual bool DisplayVisible() = 0;
  // CleanHost::RandomNumber: 64 bits from the system's random generator; false, after an
  // ERROR entry, when it gives none.
  virtual bool Rand(std::uint64_t* bits) = 0;
  // CleanHost::IsLink: the name is itself a link, a junction or another reparse point.
  virtual bool IsLink(const std::string& path) = 0;
};

// The host itself: defined once in each program, never in this library. The programs take
// the launcher room's (launcher/host_system.cpp), which puts together every room's part of
// the host (system_host.h); a room's unit tests bind only their room's part and the parts
// below it (tests/support/room_host.h).
SystemEffects& HostEffects();
SystemReads& HostReads();

// The ones in use: the host's, unless a SystemScope has put others in their place.
SystemEffects& Effects();
SystemReads& Reads();

// Puts effects and reads in place for its lifetime (kitcheck, tests); restores the
// previous ones when it ends.
class SystemScope {
 public:
  SystemScope(SystemEffects& effects, SystemReads& reads);
  ~SystemScope();
  SystemScope(const SystemScope&) = delete;
  SystemScope& operator=(const SystemScope&) = delete;

 private:
  SystemEffects* savedEffects_;
  SystemReads* savedReads_;
};
