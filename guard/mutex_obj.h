// The run-exclusion guard: probes the named mutexes of the programs this product must
// not run beside, and holds its own while the child runs.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

// The protocol's name prefix, shared with the other programs of the family.
extern const char* const ExclusionPrefix;

namespace NamedMutex {
struct Handle;
}

// Whether a probe's status says that a program holds the name: a mutex of that name
// exists, or the name exists as something this process may not open (deniedStatus) or
// as an object of another kind (wrongKindStatus), the host's answers for those. A name
// that exists as anything is taken: a program that made any object of that name could
// otherwise switch exclusion off.
bool ProbeFindsProgram(unsigned status, unsigned deniedStatus, unsigned wrongKindStatus);

// The identities a "norunwith" list names, in its order: each entry up to the next
// comma without its trailing blanks (leading ones stay), in lower case; empty entries
// left out.
std::vector<std::string> NorunwithEntries(const std::string& list);

// The object name of an identity's mutex: the prefix and the identity, as
// NamedMutex::ObjectName writes them.
std::string ExclusionName(const std::string& identity);

class MutexObj {
 public:
  // Reads a key of the properties file: section, key, file.
  using ValueReader = std::function<std::string(std::string, std::string, std::string)>;
  // The named-mutex calls (NamedMutex::Look for a probe, which makes nothing; Create
  // and Close for the product's own mutex), and the statuses by which the host says a
  // name exists that may not be opened or that is no mutex; a test or a dry run puts
  // its own in.
  struct MutexCalls {
    std::function<unsigned(const std::string& name)> look;
    std::function<NamedMutex::Handle*(const std::string& name, bool initialOwner, unsigned* status)> create;
    std::function<void(NamedMutex::Handle*)> close;
    unsigned accessDenied;
    unsigned wrongKind;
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
  // A probe only looks: it makes nothing that another launcher's probe could see.
  // Without a conflict the product's own mutex (from "id") is held until Close. A kit
  // that lists its own identity finds a conflict too when its own mutex existed already
  // (another copy made it since the probe); after making its own mutex the guard probes
  // the rest of the list once more, and a conflict then lets the own mutex go. A probe
  // that gets no answer is logged and told once on standard error (not with
  // "-nomessage"); it is no conflict. Names are the protocol names as
  // NamedMutex::ObjectName writes them.
  unsigned IsRunning(int autorun);
  void Close();

  const std::string& OwnMutexName() const { return ownMutexName; }
  // The conflict's text as logged; empty while no conflict was found.
  const std::string& ConflictText() const { return conflictText; }
  bool HoldsOwnMutex() const { return ownMutexHandle != nullptr; }

 private:
  // Logs the conflict and shows it in a box where one is seen (Messages::Present; not for
  // an automatic run, nor with "-nomessage").
  unsigned Conflict(const std::string& entry, int autorun);
  // Probes an entry's mutex into status: true when a program holds it.
  bool Probe(const std::string& entry);
  // The display name of an identity ("norunwith_display_<identity>"), or the fallback
  // when that key is missing or blank.
  std::string DisplayName(const std::string& identity, const std::string& fallback) const;
  bool Taken(unsigned result) const;
  // A status that says nothing about the name is logged: exclusion does not work for it.
  void SayIfUnanswered(const std::string& name, unsigned result) const;
  // The same told on standard error.
  void TellUndecided(const std::string& entry, unsigned result);

  std::string section;
  std::string propertiesFile;
  std::string ownMutexName;
  std::string conflictText;
  NamedMutex::Handle* ownMutexHandle = nullptr;
  unsigned status = 0;
  std::set<std::string> undecidedTold;  // identities whose probe got no answer, logged and told
  ValueReader read;
  MutexCalls calls;
};
