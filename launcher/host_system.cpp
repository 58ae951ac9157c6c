// The host itself behind the system seam: every effect made and every read answered by
// this host.
#include "env/system.h"

#include <cstdio>

#include "cleanup/clean_host.h"
#include "config/profile_reader.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "process/exe_proc.h"
#include "process/run_failure.h"

namespace {

class RealEffects : public SystemEffects {
 public:
  int CreateFolderTree(const std::string& path) override { return Host::CreateFolderTree(path); }
  int CreatePrivateFolder(const std::string& path) override { return Host::CreatePrivateFolder(path); }
  bool SetCurrentDir(const std::string& path, SystemReason* reason) override {
    int error = 0;
    if (Host::SetCurrentDir(path, &error)) return true;
    if (reason) {
      reason->code = error;
      reason->text = ExeProc::SystemErrorText(error);
    }
    return false;
  }
  NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) override {
    return NamedMutex::Create(name, initialOwner, status);
  }
  void CloseMutex(NamedMutex::Handle* handle) override { NamedMutex::Close(handle); }
  void ShowMessage(const std::string& text) override { Messages::Show(text); }
  void WriteErrorLine(const std::string& line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine,
                  ExeProc::Failure* failure) override {
    return ExeProc::ExeandDisplay(launcherMode, show, commandLine, failure);
  }
  int RunPlain(const std::string& commandLine, ExeProc::Failure* failure) override {
    return ExeProc::ExeandWait(commandLine, failure);
  }
  int RunDetached(const std::string& commandLine, ExeProc::Failure* failure) override {
    return ExeProc::execute(commandLine, failure);
  }
  WriteNewResult WriteNew(const std::string& path, const std::string& text, int* error) override {
    return CleanHost::WriteNew(path, text, error);
  }
};

class RealReads : public SystemReads {
 public:
  Host::AnsiText CurrentDir() override { return Host::CurrentDir(); }
  Host::AnsiText FullPath(const std::string& path) override { return Host::FullPath(path); }
  bool PathExists(const std::string& path) override { return Host::PathExists(path); }
  bool IsDirectory(const std::string& path) override { return Host::IsDirectory(path); }
  std::string FileStart(const std::string& path, std::size_t size) override {
    // stdio, not a file stream: streams would bring the C++ locale machinery into the
    // Windows programs, several hundred kilobytes.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return std::string();
    std::string bytes(size, '\0');
    bytes.resize(std::fread(&bytes[0], 1, size, in));
    std::fclose(in);
    return bytes;
  }
  ProgramLook LookProgram(const std::string& path) override {
    if (Host::IsDirectory(path)) return ProgramLook::kFolder;
    if (!Host::PathExists(path)) return ProgramLook::kMissing;
    return Host::MayRun(path) ? ProgramLook::kRunnable : ProgramLook::kNotRunnable;
  }
  unsigned LookMutex(const std::string& name) override { return NamedMutex::Look(name); }
  bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) override {
    return CleanHost::Find(cleanDir, fullPath);
  }
  bool ToOem(const std::string& ansi, std::string* oem) override { return CleanHost::ToOem(ansi, oem); }
  bool ShortPath(const std::string& path, std::string* shortPath) override {
    return CleanHost::ShortPath(path, shortPath);
  }
  bool GetEnv(const std::string& name, Host::AnsiText* value) override { return Host::GetEnv(name, value); }
  bool AccountHome(std::string* home) override { return Host::AccountHome(home); }
  std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                          const std::string& file) override {
    return ProfileReader::GetString(section, key, buffer, size, file);
  }
  Host::PlatformProbe ProbePlatform() override { return Host::ProbePlatform(); }
  bool ReadVersion(bool extended, Host::VersionRecord* record) override {
    return Host::ReadVersion(extended, record);
  }
  bool DisplayVisible() override { return Messages::Visible(); }
  bool Rand(std::uint64_t* bits) override { return CleanHost::RandomNumber(bits); }
  bool IsLink(const std::string& path) override { return CleanHost::IsLink(path); }
};

}  // namespace

SystemEffects& HostEffects() {
  static RealEffects effects;
  return effects;
}

SystemReads& HostReads() {
  static RealReads reads;
  return reads;
}
