// The run-exclusion guard: probes the named mutexes of the programs this product must
// not run beside, and holds its own while the child runs.
#pragma once

#include <string>

// The protocol's name prefix, shared with the other programs of the family.
extern const char* const ExclusionPrefix;

namespace NamedMutex {
struct Handle;
}

class MutexObj {
 public:
  MutexObj(std::string section, std::string propertiesFile);
  virtual ~MutexObj();
  MutexObj(const MutexObj&) = delete;
  MutexObj& operator=(const MutexObj&) = delete;

  // 183 when a program of the "norunwith" list runs; otherwise the last probe's status.
  unsigned IsRunning(int autorun);
  void Close();

 private:
  std::string section;
  std::string propertiesFile;
  std::string ownMutexName;
  NamedMutex::Handle* ownMutexHandle = nullptr;
  unsigned status = 0;
};
