// The statuses the launcher ends with of its own; every other status is its child's, passed
// on untouched. One list for the run sequence, kitcheck and the operations guide, whose
// table of statuses tests/docs/doc_examples.py checks against the lines below.
#pragma once

// LAUNCHER_STATUS(name, value, what a caller does with it, meaning). kRetry: a later run
// may succeed as it stands (a deployment tool retries it as it retries 1618); kFailure:
// the kit, the machine or the command line must change first.
#define LAUNCHER_STATUSES(LAUNCHER_STATUS)                                                         \
  LAUNCHER_STATUS(kFailed, -1, kFailure,                                                           \
                  "the child could not be started or waited for, or the launch stopped before it") \
  LAUNCHER_STATUS(kPropertiesMissing, -100, kFailure, "the properties file is missing")            \
  LAUNCHER_STATUS(kPlatformUnknown, -101, kRetry, "the platform cannot be determined")             \
  LAUNCHER_STATUS(kLackOfMemory, -103, kRetry, "the property list cannot be built")                \
  LAUNCHER_STATUS(kInitFailed, 7, kFailure, "the launcher cannot tell its own path")               \
  LAUNCHER_STATUS(kConflict, 183, kRetry, "a conflicting program is running: no child is started") \
  LAUNCHER_STATUS(kInterrupted, -1073741510, kRetry,                                               \
                  "an interrupt ended the run while no child ran (Windows; POSIX: 128 + the signal)")

namespace LauncherStatus {

enum Action { kFailure, kRetry };

#define LAUNCHER_STATUS_NAME(name, value, action, meaning) name = value,
enum : int { LAUNCHER_STATUSES(LAUNCHER_STATUS_NAME) };
#undef LAUNCHER_STATUS_NAME

struct Entry {
  int value;
  Action action;
  const char* meaning;
};

#define LAUNCHER_STATUS_ENTRY(name, value, action, meaning) {value, action, meaning},
inline constexpr Entry kAll[] = {LAUNCHER_STATUSES(LAUNCHER_STATUS_ENTRY)};
#undef LAUNCHER_STATUS_ENTRY

// The entry of a status of the launcher's own; null for any other (a child's).
inline const Entry* Find(int status) {
  for (const Entry& e : kAll) {
    if (e.value == status) return &e;
  }
  return nullptr;
}

}  // namespace LauncherStatus
