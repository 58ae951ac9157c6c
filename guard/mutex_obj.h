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

class MutexObj {
 public:
  // Reads a key of the properties file: section, key, file.
  using ValueReader = std::function<std::string(std::string, std::string, std::string)>;

  // Keys are read with ReadProfileValue.
  MutexObj(std::string section, std::string propertiesFile);
  MutexObj(std::string section, std::string propertiesFile, ValueReader read);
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

  std::string section;
  std::string propertiesFile;
  std::string ownMutexName;
  NamedMutex::Handle* ownMutexHandle = nullptr;
  unsigned status = 0;
  ValueReader read;
};
