// Helpers of the exclusion tests: names no other test uses, a private lock folder on
// POSIX, and a second process that holds or probes names.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "guard/mutex_obj.h"
#include "guard/named_mutex.h"
#include "tests/support/test_process.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace guard_test {

// A lower-case identity part of this process and test alone.
inline std::string Unique() {
  static int counter = 0;
#ifdef _WIN32
  int pid = _getpid();
#else
  int pid = static_cast<int>(getpid());
#endif
  return "t" + std::to_string(pid) + "x" + std::to_string(counter++);
}

inline std::string ProtocolName(const std::string& identity) { return ExclusionPrefix + identity; }

// The program of the second process.
inline std::vector<std::string> Holder(const std::string& mode, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {test_process::BesideTests("mutex_holder"), mode};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The status another process's probe of a protocol name gets.
inline unsigned ProbeElsewhere(const std::string& name) {
  test_process::Child child;
  if (!child.Start(Holder("probe", {name}))) {
    ADD_FAILURE() << "mutex_holder did not start";
    return 0;
  }
  std::string line = child.ReadLine();
  child.Wait();
  return static_cast<unsigned>(std::stoul(line));
}

// A second process holding the given protocol names until Release or Kill; mode
// "hold-locked" (Windows, one name) holds one that nobody else may open.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::vector<std::string>& names, const std::string& mode = "hold") {
    if (!child_.Start(Holder(mode, names))) {
      ADD_FAILURE() << "mutex_holder did not start";
      return;
    }
    for (std::size_t i = 0; i < names.size(); ++i) statuses.push_back(std::stoul(child_.ReadLine()));
    EXPECT_EQ(child_.ReadLine(), "ready");
  }
  void Release() {
    child_.CloseInput();
    child_.Wait();
  }
  void Kill() { child_.Kill(); }
  std::vector<unsigned long> statuses;

 private:
  test_process::Child child_;
};

// A second launcher: runs the guard for that properties file and holds what it holds.
class GuardElsewhere {
 public:
  GuardElsewhere(const std::string& section, const std::string& file) {
    if (!child_.Start(Holder("guard", {section, file}))) {
      ADD_FAILURE() << "mutex_holder did not start";
      return;
    }
    status = std::stoul(child_.ReadLine());
    EXPECT_EQ(child_.ReadLine(), "ready");
  }
  void Kill() { child_.Kill(); }
  unsigned long status = 0;

 private:
  test_process::Child child_;
};

// The variable by which a test's second process (mutex_holder) learns the test's lock
// places: the account folder and the legacy one, a line end between.
constexpr const char* kPlacesVariable = "MUTEX_HOLDER_LOCK_PLACES";

// On POSIX the lock files of the test go to private folders of its own: an account
// folder (path()) and a legacy one (legacy()), both 0700, shared with the second
// processes it starts.
class PrivateLockFolder {
 public:
  PrivateLockFolder() {
#ifndef _WIN32
    chmod(dir_.path().c_str(), 0700);
    places_.own = {dir_ / "own", static_cast<unsigned long>(geteuid())};
    places_.legacy = {dir_ / "legacy", static_cast<unsigned long>(geteuid())};
    mkdir(places_.own.folder.c_str(), 0700);
    mkdir(places_.legacy.folder.c_str(), 0700);
    NamedMutex::UseLockPlaces(&places_);
    env_.reset(new testing_support::ScopedEnv(kPlacesVariable,
                                              (places_.own.folder + "\n" + places_.legacy.folder).c_str()));
#endif
  }
  ~PrivateLockFolder() {
#ifndef _WIN32
    NamedMutex::UseLockPlaces(nullptr);
#endif
  }
  const std::string& path() const { return places_.own.folder; }
  const std::string& legacy() const { return places_.legacy.folder; }

 private:
  testing_support::TempDir dir_;
  NamedMutex::LockPlaces places_;
  std::unique_ptr<testing_support::ScopedEnv> env_;
};

}  // namespace guard_test
