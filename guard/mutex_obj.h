// The run-exclusion guard: probes the named mutexes of the programs this product must
// not run beside, and holds its own while the child runs.
#pragma once

#include <functional>
#include <string>

// The protocol's name prefix, shared with the other programs of the family.
extern const char* const ExclusionPrefix;

namespace NamedMutex {
struct Handle;
}

// Whether a probe's status says that a program holds the name: the name existed, or it
// exists and this process may not open it (deniedStatus, the host's answer for that).
bool ProbeFindsProgram(unsigned status, unsigned deniedStatus);

class MutexObj {
 public:
  // Reads a key of the properties file: section, key, file.
  using ValueReader = std::function<std::string(std::string, std::string, std::string)>;
  // The named-mutex calls (NamedMutex::Create and Close, by default), and the status
  // by which the host says a name exists that may not be opened; a test or a dry run
  // puts its own in.
  struct MutexCalls {
    std::function<NamedMutex::Handle*(const std::string& name, bool initialOwner, unsigned* status)> create;
    std::function<void(NamedMutex::Handle*)> close;
    unsigned accessDenied;
  };
  static MutexCalls SystemCalls();

  // Keys are read with ReadProfileValue.
  MutexObj(std::string section, std::string propertiesFile);
  MutexObj(std::string section, std::string propertiesFile, ValueReader read);
  MutexObj(std::string section, std::string propertiesFile, ValueReader read, MutexCalls calls);
  virtual ~MutexObj();
  MutexObj(const MutexObj&) = delete;
  MutexObj& operator=(const MutexObj&) = delete;

  // 183 when a program of the "norunwith" list runs; otherwise the last probe's status.
  // Without a conflict the product's own mutex (from "id") is held until Close.
  unsigned IsRunning(int autorun);
  void Close();

  const std::string& OwnMutexName() const { return ownMutexName; }
  bool HoldsOwnMutex() const { return ownMutexHandle != nullptr; }

 private:
  unsigned Conflict(const std::string& entry, int autorun);
  // Creates or opens a protocol name; a failure that says nothing about the name is
  // logged.
  NamedMutex::Handle* Create(const std::string& name, bool initialOwner, unsigned* result);

  std::string section;
  std::string propertiesFile;
  std::string ownMutexName;
  NamedMutex::Handle* ownMutexHandle = nullptr;
  unsigned status = 0;
  ValueReader read;
  MutexCalls calls;
};
