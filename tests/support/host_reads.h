// A test's reads of the system: every read answered by the host's own (HostReads), so
// that a test overrides only the answers it puts in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "env/system.h"

namespace testing_support {

// Holds no state: a read calls HostReads() anew and passes its arguments and result through
// unchanged. The reads do not go through one another, so an override changes its own answer alone,
// and a derived class that fakes one fact has to override each read that tells it.
class HostAnsweredReads : public SystemReads {
 public:
  Host::AnsiText CurrentDir() override { return HostReads().CurrentDir(); }
  Host::AnsiText FullPath(const std::string& path) override { return HostReads().FullPath(path); }
  // Overriding this alone to return true for a missing file leaves IsDirectory and FileStart
  // answering from the real disk.
  bool PathExists(const std::string& path) override { return HostReads().PathExists(path); }
  bool IsDirectory(const std::string& path) override { return HostReads().IsDirectory(path); }
  std::string FileStart(const std::string& path, std::size_t size) override {
    return HostReads().FileStart(path, size);
  }
  unsigned LookMutex(const std::string& name) override { return HostReads().LookMutex(name); }
  // The result comes back in two parts, the bool and the string behind the pointer; an override
  // takes over both.
  bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) override {
    return HostReads().FindCleanDir(cleanDir, fullPath);
  }
  bool ToOem(const std::string& ansi, std::string* oem) override { return HostReads().ToOem(ansi, oem); }
  bool ShortPath(const std::string& path, std::string* shortPath) override {
    return HostReads().ShortPath(path, shortPath);
  }
  bool GetEnv(const std::string& name, Host::AnsiText* value) override { return HostReads().GetEnv(name, value); }
  bool AccountHome(std::string* home) override { return HostReads().AccountHome(home); }
  // The key is a pointer, handed on as it is, null included, so an override must not dereference
  // it unchecked.
  std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                          const std::string& file) override {
    return HostReads().ReadProfile(section, key, buffer, size, file);
  }
  // Independent of ReadVersion: a test that fakes a platform through one still gets the host's
  // answer from the other.
  Host::PlatformProbe ProbePlatform() override { return HostReads().ProbePlatform(); }
  bool ReadVersion(bool extended, Host::VersionRecord* record) override {
    return HostReads().ReadVersion(extended, record);
  }
  bool DisplayVisible() override { return HostReads().DisplayVisible(); }
  // The bits are the host's, so a test that needs repeatable values overrides this.
  bool Rand(std::uint64_t* bits) override { return HostReads().Rand(bits); }
  bool IsLink(const std::string& path) override { return HostReads().IsLink(path); }
};

}  // namespace testing_support
