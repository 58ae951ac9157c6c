#include "guard/mutex_obj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "config/data_control.h"
#include "env/env_calls.h"
#include "env/system.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "tests/support/guard_test_support.h"

#ifdef _WIN32
#include <windows.h>
// The seam's own name, not the Windows call's.
#undef CreateMutex
#else
#include <sys/stat.h>
#endif

using guard_test::GuardElsewhere;
using guard_test::HeldElsewhere;
using guard_test::ProbeElsewhere;
using guard_test::ProtocolName;
using testing_support::LogCapture;

namespace {

std::vector<std::string>& Shown() {
  static std::vector<std::string> shown;
  return shown;
}
void Record(const std::string& text) { Shown().push_back(text); }

// Every "@" in a text replaced by the test's own identity part.
std::string Own(std::string text, const std::string& token) {
  return Mbcs::ReplaceAll(std::move(text), "@", token);
}

// The host's effects, with the lines written to standard error kept.
class ErrorLines : public SystemEffects {
 public:
  ErrorLines() : scope_(*this, HostReads()) {}
  std::vector<std::string> lines;

  int CreateFolderTree(const std::string& path) override { return HostEffects().CreateFolderTree(path); }
  int CreatePrivateFolder(const std::string& path) override { return HostEffects().CreatePrivateFolder(path); }
  bool SetCurrentDir(const std::string& path, SystemReason* reason) override { return HostEffects().SetCurrentDir(path, reason); }
  NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) override {
    return HostEffects().CreateMutex(name, initialOwner, status);
  }
  void CloseMutex(NamedMutex::Handle* handle) override { HostEffects().CloseMutex(handle); }
  void ShowMessage(const std::string& text) override { HostEffects().ShowMessage(text); }
  void WriteErrorLine(const std::string& line) override { lines.push_back(line); }
  int RunCaptured(int, unsigned char, const std::string&, ChildFailure*) override { return Unexpected(); }
  int RunPlain(const std::string&, ChildFailure*) override { return Unexpected(); }
  int RunDetached(const std::string&, ChildFailure*) override { return Unexpected(); }
  WriteNewResult WriteNew(const std::string&, const std::string&, int*) override {
    Unexpected();
    return WriteNewResult::kOpenFailed;
  }

 private:
  int Unexpected() {
    ADD_FAILURE() << "the guard ran a child or wrote a file";
    return -1;
  }
  SystemScope scope_;
};

class MutexObjTest : public testing::Test {
 protected:
  void SetUp() override {
    Shown().clear();
    previous_ = Messages::ReplaceShow(&Record);
  }
  void TearDown() override { Messages::ReplaceShow(previous_); }

  // A properties file; "@" stands for the test's identity part.
  std::string Properties(const std::string& text) {
    std::string file = dir_ / "setup.ini";
    testing_support::WriteFile(file, Own(text, token_));
    return file;
  }
  std::string Name(const std::string& identity) { return ProtocolName(Own(identity, token_)); }
  std::string Warning(const std::string& text) { return "WARNING: MutexObj::IsRunning=" + Own(text, token_); }

  guard_test::PrivateLockFolder folder_;
  testing_support::TempDir dir_;
  std::string token_ = guard_test::Unique();
  LogCapture log_;
  Messages::ShowFunction previous_ = nullptr;
};

const char kConflictFile[] =
    "[wx6]\n"
    "norunwith=kit@\n"
    "id=app@\n"
    "[default]\n"
    "norunwith_display_kit@=Kit Manager\n"
    "norunwith_display_app@=App Installer\n";

// The box follows "-autorun" and "-nomessage"; the guard writes nothing on standard error
// (the run's stop line says it).
TEST_F(MutexObjTest, ConflictIsLoggedShownAndLeavesNoOwnMutex) {
  std::string file = Properties(kConflictFile);
  HeldElsewhere holder({Name("kit@")});
  const std::string text = "The App Installer cannot be invoked while the Kit Manager is running.";
  Messages::VisibleFunction previous = Messages::ReplaceVisible(+[] { return true; });
  for (int autorun : {0, 1}) {
    for (bool noMessage : {false, true}) {
      SCOPED_TRACE(testing::Message() << "autorun " << autorun << ", nomessage " << noMessage);
      NoMessage = noMessage;
      LogCapture log;
      Shown().clear();
      MutexObj guard("wx6", file);
      testing::internal::CaptureStderr();
      EXPECT_EQ(guard.IsRunning(autorun), 183u);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      NoMessage = false;
      EXPECT_EQ(log.Entries(), std::vector<std::string>{Warning(text)});
      EXPECT_EQ(guard.ConflictText(), text);
      const bool shown = autorun == 0 && !noMessage;
      EXPECT_EQ(Shown(), shown ? std::vector<std::string>{text} : std::vector<std::string>{});
      EXPECT_FALSE(guard.HoldsOwnMutex());
      EXPECT_EQ(guard.OwnMutexName(), "");
      EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u);
    }
  }
  Messages::ReplaceVisible(previous);
}

#ifndef _WIN32
// POSIX has no boxes: nothing is shown, and nothing goes to standard error from here.
TEST_F(MutexObjTest, NoBoxOnPosix) {
  Messages::ReplaceShow(nullptr);
  std::string file = Properties(kConflictFile);
  HeldElsewhere holder({Name("kit@")});
  MutexObj guard("wx6", file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(guard.IsRunning(0), 183u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
#endif

// Which entries of the list are probed, seen from the names a second process holds.
TEST_F(MutexObjTest, ListRules) {
  struct Case {
    const char* list;
    std::vector<std::string> held;  // identities; "" is the bare prefix
    const char* conflict;           // the entry found running, or null
  };
  const Case cases[] = {
      {"kit@, tool@", {" tool@"}, " tool@"},  // leading blank kept
      {"kit@, tool@", {"tool@"}, nullptr},
      {"kit@   ,tool@", {"kit@"}, "kit@"},      // trailing blanks go
      {"KIT@", {"kit@"}, "kit@"},               // probed in lower case
      {"kit@", {"Kit@"}, nullptr},              // names are case-sensitive
      {"kit@,,tool@", {"", "tool@"}, "tool@"},  // empty entries skipped
      {",kit@", {"", "kit@"}, "kit@"},
      {"kit@,", {""}, nullptr},
      {"   ,kit@", {"", "kit@"}, "kit@"},
      {"   ", {""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    token_ = guard_test::Unique();  // fresh names per case
    std::vector<std::string> names;
    std::string displays;
    for (const std::string& id : c.held) names.push_back(Name(id));
    for (const char* id : {"kit@", " tool@", "tool@"})
      displays += "norunwith_display_" + std::string(id) + "=<" + id + ">\n";
    std::string file = Properties("[wx6]\nnorunwith=" + std::string(c.list) + "\n" + displays);
    HeldElsewhere holder(names);
    LogCapture log;
    MutexObj guard("wx6", file);
    if (c.conflict) {
      EXPECT_EQ(guard.IsRunning(1), 183u);
      EXPECT_EQ(log.Entries(), std::vector<std::string>{Warning("The " + EnvCalls::ApplicationName() +
                                                                " cannot be invoked while the <" +
                                                                std::string(c.conflict) + "> is running.")});
    } else {
      EXPECT_EQ(guard.IsRunning(1), 0u);
      EXPECT_EQ(log.Entries(), std::vector<std::string>{});
    }
  }
}

// The walk ends at the first program found running; the probe that found it holds
// nothing, so the other program's name goes with it.
TEST_F(MutexObjTest, WalkStopsAtFirstConflictAndHoldsNothing) {
  std::string file = Properties("[default]\nnorunwith=kit@,tool@\nnorunwith_display_kit@=Kit\n");
  HeldElsewhere holder({Name("kit@"), Name("tool@")});
  MutexObj guard("wx6", file);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_EQ(log_.Entries(),
            std::vector<std::string>{Warning("The " + EnvCalls::ApplicationName() +
                                             " cannot be invoked while the Kit is running.")});
  holder.Release();
  EXPECT_EQ(ProbeElsewhere(Name("kit@")), 0u);
  EXPECT_EQ(ProbeElsewhere(Name("tool@")), 0u);
}

// A probe only looks: with nothing running, the names it probed are as free afterwards
// as before, and on POSIX no lock file was made for them.
TEST_F(MutexObjTest, ProbesMakeNothing) {
  MutexObj guard("wx6", Properties("[wx6]\nnorunwith=kit@,tool@,x@\n"));
  EXPECT_EQ(guard.IsRunning(1), 0u);
  for (const char* id : {"kit@", "tool@", "x@"}) EXPECT_EQ(ProbeElsewhere(Name(id)), 0u) << id;
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << "a probe made a lock file";
#endif
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(MutexObjTest, DisplayNamesReplaceEveryMarkerFirstOneThenTwo) {
  std::string file = Properties(
      "[wx6]\nnorunwith=kit@\nid=app@\nnorunwith_display_kit@=Kit #2 #1\nnorunwith_display_app@=App\n");
  HeldElsewhere holder({Name("kit@")});
  MutexObj guard("wx6", file);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_EQ(log_.Entries(),
            std::vector<std::string>{Warning("The App cannot be invoked while the Kit App #1 is running.")});
}

// The "id" for the display key is read as it stands; the own mutex uses it trimmed and
// in lower case. A display value that is missing or blank (a present but empty one reads
// as one blank) gives way to the identity; without an "id", to the launcher's name.
TEST_F(MutexObjTest, KeysReadForTheMessage) {
  std::vector<std::string> keys;
  auto read = [&](std::string section, std::string key, std::string) -> std::string {
    keys.push_back(section + ":" + key);
    if (key == "norunwith") return Own("tool@,Kit@ ,x@", token_);
    if (key == "id") return "App  ";
    if (key == "norunwith_display_App  ") return " ";
    return "";
  };
  HeldElsewhere holder({Name("kit@"), Name("x@")});
  MutexObj guard("win", "unused.ini", read);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_EQ(keys, (std::vector<std::string>{"win:norunwith", Own("win:norunwith_display_kit@", token_),
                                            "win:id", "win:norunwith_display_App  "}));
  EXPECT_EQ(log_.Entries(),
            std::vector<std::string>{Warning("The App cannot be invoked while the kit@ is running.")});
}

TEST_F(MutexObjTest, OwnMutexHeldUntilCloseOrDestruction) {
  std::string file = Properties("[wx6]\nnorunwith=free@\nid=App@\n");
  {
    MutexObj guard("wx6", file);
    EXPECT_EQ(guard.IsRunning(0), 0u);
    EXPECT_EQ(guard.OwnMutexName(), Name("app@"));
    EXPECT_TRUE(guard.HoldsOwnMutex());
    EXPECT_EQ(ProbeElsewhere(Name("app@")), 183u);
    guard.Close();
    EXPECT_FALSE(guard.HoldsOwnMutex());
    EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u);
    guard.Close();
    EXPECT_EQ(guard.IsRunning(0), 0u);
    EXPECT_EQ(ProbeElsewhere(Name("app@")), 183u);
  }
  EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(MutexObjTest, NoOwnMutexWithoutId) {
  for (const char* text :
       {"[wx6]\nnorunwith=kit@\n", "[wx6]\nid=\n", "[wx6]\nid=   \n[default]\nid=app@\n"}) {
    SCOPED_TRACE(text);
    MutexObj guard("wx6", Properties(text));
    EXPECT_EQ(guard.IsRunning(0), 0u);
    EXPECT_FALSE(guard.HoldsOwnMutex());
    EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u);
  }
}

// Another launcher of the family: seen while it runs, gone when it dies; a product that
// lists itself refuses to run beside another copy.
TEST_F(MutexObjTest, AnotherLauncherSeenUntilItDies) {
  std::string other = Properties("[wx6]\nid=kit@\n");
  {
    GuardElsewhere running("wx6", other);
    EXPECT_EQ(running.status, 0u);
    EXPECT_EQ(ProbeElsewhere(Name("kit@")), 183u);
    running.Kill();
    EXPECT_EQ(ProbeElsewhere(Name("kit@")), 0u);
  }
  GuardElsewhere running("wx6", other);
  std::string self = dir_ / "self.ini";
  testing_support::WriteFile(self, Own("[wx6]\nnorunwith=kit@\nid=kit@\n", token_));
  MutexObj guard("wx6", self);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_FALSE(guard.HoldsOwnMutex());
}

// A copy that finds its own name taken still keeps it alive after the first copy ends.
TEST_F(MutexObjTest, SecondCopyKeepsTheNameAlive) {
  std::string file = Properties("[wx6]\nid=app@\n");
  GuardElsewhere first("wx6", file);
  MutexObj second("wx6", file);
  EXPECT_EQ(second.IsRunning(1), 0u);
  first.Kill();
  EXPECT_EQ(ProbeElsewhere(Name("app@")), 183u);
  second.Close();
  EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u);
}

// A single-instance copy whose probe came before another copy made the name (the probe
// is put in, answering "free"): the system's own answer to the creation, Windows'
// ERROR_ALREADY_EXISTS or the refused exclusive lock on POSIX, ends it with 183, and it
// keeps nothing of the name.
TEST_F(MutexObjTest, SingleInstanceCopyStopsWhenItsCreationFindsTheName) {
  std::string file = Properties("[wx6]\nid=app@\nnorunwith=app@\n");
  GuardElsewhere first("wx6", file);
  ASSERT_EQ(first.status, 0u);
  MutexObj::MutexCalls calls = MutexObj::SystemCalls();
  calls.look = [](const std::string&) { return static_cast<unsigned>(NamedMutex::kCreated); };
  MutexObj second("wx6", file, ReadProfileValue, calls);
  EXPECT_EQ(second.IsRunning(1), 183u);
  EXPECT_FALSE(second.HoldsOwnMutex());
  first.Kill();
  EXPECT_EQ(ProbeElsewhere(Name("app@")), 0u) << "the stopped copy let the name go";
}

#ifndef _WIN32
// A lock name that is no lock file (a folder in its place) tells nothing about a
// holder: no conflict, its code is the result only while it is the last probe.
TEST_F(MutexObjTest, FailedProbeIsNoConflict) {
  ErrorLines told;
  std::string blocked = Name("bad@");
  ASSERT_EQ(mkdir((folder_.path() + "/" + NamedMutex::LockFileName(blocked)).c_str(), 0700), 0);
  HeldElsewhere holder({Name("kit@")});
  struct Case {
    const char* list;
    unsigned want;
  };
  const Case cases[] = {{"bad@", EISDIR}, {"bad@,free@", 0}, {"bad@,kit@", 183}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    LogCapture log;
    MutexObj guard("wx6", Properties("[wx6]\nnorunwith=" + std::string(c.list) + "\nid=app@\n"));
    EXPECT_EQ(guard.IsRunning(1), c.want);
    EXPECT_EQ(guard.HoldsOwnMutex(), c.want != 183);
    EXPECT_EQ(log.Entries().front(),
              "WARNING: MutexObj::IsRunning::mutex=" + blocked + " (error " + std::to_string(EISDIR) + ")");
  }
}
#endif

#ifdef _WIN32
// A name taken by an object of another kind (an event) is a conflict: any program could
// otherwise switch exclusion off by making one.
TEST_F(MutexObjTest, NameTakenByAnotherKindOfObjectIsAConflict) {
  std::string file = Properties(kConflictFile);
  HeldElsewhere holder({Name("kit@")}, "hold-event");
  ASSERT_EQ(holder.statuses, std::vector<unsigned long>{0});
  MutexObj guard("wx6", file);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_EQ(log_.Entries(), std::vector<std::string>{Warning(
                                "The App Installer cannot be invoked while the Kit Manager is running.")});
  EXPECT_FALSE(guard.HoldsOwnMutex());
}
#endif

// Identities that are no object names as they stand (a backslash, which the system takes
// for a namespace; more than MAX_PATH characters) are written as ones, the same way by
// every launcher: another launcher's own mutex is seen and held.
TEST_F(MutexObjTest, IdentitiesThatAreNoObjectNamesAreSeen) {
  for (const std::string& identity : std::vector<std::string>{"global\\k@", "x\\y@", std::string(300, 'l') + "@"}) {
    SCOPED_TRACE(identity);
    token_ = guard_test::Unique();
    GuardElsewhere running("wx6", Properties("[wx6]\nid=" + identity + "\n"));
    EXPECT_EQ(running.status, 0u);
    const std::string name = ExclusionName(Own(identity, token_));
    EXPECT_EQ(ProbeElsewhere(name), 183u);
    std::string self = dir_ / "self.ini";
    testing_support::WriteFile(self, Own("[wx6]\nnorunwith=" + identity + "\n", token_));
    LogCapture log;
    MutexObj guard("wx6", self);
    EXPECT_EQ(guard.IsRunning(1), 183u);
    EXPECT_EQ(log.Entries().size(), 1u) << "the conflict alone";
    running.Kill();
    EXPECT_EQ(ProbeElsewhere(name), 0u);
  }
}

// A name as long as the protocol allows is still seen: the other launcher's mutex is
// made, and so is this one's probe of it.
TEST_F(MutexObjTest, LongIdentitiesAreSeen) {
  const std::string identity = std::string(200, 'l') + "@";
  GuardElsewhere running("wx6", Properties("[wx6]\nid=" + identity + "\n"));
  EXPECT_EQ(running.status, 0u);
  EXPECT_EQ(ProbeElsewhere(Name(identity)), 183u);
  std::string self = dir_ / "self.ini";
  testing_support::WriteFile(self, Own("[wx6]\nnorunwith=" + identity + "\n", token_));
  MutexObj guard("wx6", self);
  EXPECT_EQ(guard.IsRunning(1), 183u);
}

#ifndef _WIN32
// Where no lock can be made, the guard says so instead of running as if it could.
TEST_F(MutexObjTest, LockThatCannotBeMadeIsAWarning) {
  testing_support::TempDir open;
  chmod(open.path().c_str(), 0755);
  NamedMutex::LockPlaces places;
  places.own = places.legacy = {open.path(), static_cast<unsigned long>(geteuid())};
  NamedMutex::UseLockPlaces(&places);
  ErrorLines told;
  MutexObj guard("wx6", Properties("[wx6]\nnorunwith=kit@\nid=app@\n"));
  EXPECT_EQ(guard.IsRunning(1), static_cast<unsigned>(EACCES));
  const std::string error = " (error " + std::to_string(EACCES) + ")";
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{
                                "WARNING: MutexObj::IsRunning::mutex=" + Name("kit@") + error,
                                "WARNING: NamedMutex::Create::folder=" + open.path(),
                                "WARNING: NamedMutex::Create::folder=" + open.path(),
                                "WARNING: MutexObj::IsRunning::mutex=" + Name("app@") + error,
                            }));
  EXPECT_EQ(told.lines.size(), 1u) << "the probe, once";
  NamedMutex::UseLockPlaces(nullptr);
}
#endif

#ifdef _WIN32
// A mutex this process may not open (an elevated program's, seen from one that is not)
// exists all the same: the program is running.
TEST_F(MutexObjTest, NameThatMayNotBeOpenedIsAConflict) {
  std::string file = Properties(kConflictFile);
  HeldElsewhere holder({Name("kit@")}, "hold-locked");
  ASSERT_EQ(holder.statuses, std::vector<unsigned long>{0});
  // Windows refuses every right, SYNCHRONIZE too (ERROR_ACCESS_DENIED); Wine lets a
  // look with SYNCHRONIZE through. The name is taken either way.
  const unsigned looked = ProbeElsewhere(Name("kit@"));
  EXPECT_TRUE(looked == 5u || looked == 183u) << looked;
  MutexObj guard("wx6", file);
  EXPECT_EQ(guard.IsRunning(1), 183u);
  EXPECT_EQ(log_.Entries(), std::vector<std::string>{Warning(
                                "The App Installer cannot be invoked while the Kit Manager is running.")});
  EXPECT_FALSE(guard.HoldsOwnMutex());
}
#endif

// The guard's decisions with the system's answers put in: what each answer means, which
// names are asked for, and what is logged and told. Statuses are Windows' codes.
class MutexObjDecisionTest : public testing::Test {
 protected:
  enum : unsigned { kDenied = 5, kInvalidHandle = 6 };
  MutexObj::MutexCalls Calls() {
    return {[this](const std::string& name) {
              std::string id = name.substr(std::string(ExclusionPrefix).size());
              asked.push_back("probe " + id);
              if (made && later.count(id)) return later[id];
              return answers.count(id) ? answers[id] : 0u;
            },
            [this](const std::string& name, bool owner, unsigned* status) -> NamedMutex::Handle* {
              std::string id = name.substr(std::string(ExclusionPrefix).size());
              asked.push_back((owner ? "own " : "made by a probe ") + id);
              made = true;
              *status = created;
              return *status == 0 || *status == 183 ? reinterpret_cast<NamedMutex::Handle*>(&handle_)
                                                    : nullptr;
            },
            [this](NamedMutex::Handle* h) {
              if (h) ++closed;
            },
            kDenied, kInvalidHandle};
  }
  unsigned Run(const std::string& list, const std::string& id, bool noMessage = false) {
    auto read = [&](std::string, std::string key, std::string) -> std::string {
      if (key == "norunwith") return list;
      if (key == "id") return id;
      return "<" + key.substr(std::string("norunwith_display_").size()) + ">";
    };
    made = false;
    closed = 0;
    const bool before = NoMessage;
    NoMessage = noMessage;
    MutexObj guard("wx6", "unused.ini", read, Calls());
    unsigned result = guard.IsRunning(1);
    NoMessage = before;
    held = guard.HoldsOwnMutex();
    closedAtReturn = closed;
    return result;
  }
  std::map<std::string, unsigned> answers;  // probes before the own mutex is made
  std::map<std::string, unsigned> later;    // probes after it, where they differ
  unsigned created = 0;                     // the own mutex's creation
  std::vector<std::string> asked;
  int closed = 0;
  int closedAtReturn = 0;  // handles let go by IsRunning itself
  bool made = false;
  bool held = false;
  LogCapture log_;

 private:
  char handle_ = 0;
};

TEST_F(MutexObjDecisionTest, AnswersOfTheProbes) {
  struct Case {
    const char* name;
    std::map<std::string, unsigned> answers, later;
    unsigned created;
    unsigned want;
    std::vector<std::string> asked;
    std::vector<std::string> log;
    bool held;
  };
  const std::string conflict =
      "WARNING: MutexObj::IsRunning=The <App > cannot be invoked while the <kit> is running.";
  const std::vector<std::string> all = {"probe kit", "probe tool", "own app", "probe kit", "probe tool"};
  const Case cases[] = {
      {"nothing running", {}, {}, 0, 0, all, {}, true},
      {"made already", {{"kit", 183}}, {}, 0, 183, {"probe kit"}, {conflict}, false},
      {"exists, may not be opened", {{"kit", kDenied}}, {}, 0, 183, {"probe kit"}, {conflict}, false},
      {"exists as another kind of object", {{"kit", kInvalidHandle}}, {}, 0, 183, {"probe kit"}, {conflict}, false},
      {"a failed probe is no conflict, but said (once)",
       {{"tool", 3}},
       {},
       0,
       3,
       all,
       {"WARNING: MutexObj::IsRunning::mutex=" + std::string(ExclusionPrefix) + "tool (error 3)"},
       true},
      {"own mutex that fails is said",
       {},
       {},
       2,
       0,
       all,
       {"WARNING: MutexObj::IsRunning::mutex=" + std::string(ExclusionPrefix) + "app (error 2)"},
       false},
      {"own mutex held by another copy: no concern where the kit does not list itself", {}, {}, 183, 0, all, {},
       true},
      {"own mutex held by another account: no concern", {}, {}, kDenied, 0, all, {}, false},
      {"own name taken by another kind of object: seen taken all the same", {}, {}, kInvalidHandle, 0, all, {},
       false},
      {"made after the probe, seen once the own mutex is held",
       {},
       {{"tool", 183}},
       0,
       183,
       {"probe kit", "probe tool", "own app", "probe kit", "probe tool"},
       {"WARNING: MutexObj::IsRunning=The <App > cannot be invoked while the <tool> is running."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ErrorLines effects;
    answers = c.answers;
    later = c.later;
    created = c.created;
    asked.clear();
    EXPECT_EQ(Run("kit,tool", "App "), c.want);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(log.Entries(), c.log);
    EXPECT_EQ(held, c.held);
    const bool handed = made && (c.created == 0 || c.created == 183);  // a handle came back
    EXPECT_EQ(closedAtReturn, handed && !c.held ? 1 : 0) << "the own mutex let go";
  }
}

// A kit that lists its own identity: another copy that made the mutex between this
// copy's probe and its creation is a conflict, found by the creation; the own identity is
// not probed again (it would find this very launcher).
TEST_F(MutexObjDecisionTest, SingleInstanceConflictFoundByTheCreation) {
  struct Case {
    const char* name;
    unsigned created;
    unsigned want;
    bool held;
  };
  const Case cases[] = {
      {"made here", 0, 0, true},
      {"made by another copy since the probe", 183, 183, false},
      {"made meanwhile by a copy this process may not open", kDenied, 183, false},
      {"taken meanwhile by an object of another kind", kInvalidHandle, 183, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    answers.clear();
    later.clear();
    created = c.created;
    asked.clear();
    EXPECT_EQ(Run("app,kit", "App"), c.want);
    const std::vector<std::string> upToOwn = {"probe app", "probe kit", "own app"};
    std::vector<std::string> want = upToOwn;
    if (c.want == 0) want.push_back("probe kit");
    EXPECT_EQ(asked, want);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(log.Entries(), c.want == 183 ? std::vector<std::string>{"WARNING: MutexObj::IsRunning=The <App> "
                                                                      "cannot be invoked while the <app> is running."}
                                           : std::vector<std::string>{});
  }
}

// A probe without an answer is told once per identity on standard error, with the
// identity and the system's reason, and the run goes on; "-nomessage" silences the line
// only, never the log.
TEST_F(MutexObjDecisionTest, ProbeWithoutAnAnswerIsToldOnceOnStandardError) {
  for (bool noMessage : {false, true}) {
    SCOPED_TRACE(noMessage);
    ErrorLines effects;
    LogCapture log;
    answers = {{"tool", 5 + 100}, {"kit", 2}};
    later.clear();
    created = 0;
    EXPECT_EQ(Run("kit,tool", "App", noMessage), 105u);
    EXPECT_TRUE(held);
    EXPECT_EQ(log.Entries().size(), 2u) << "each identity logged once, not again for the second look";
    if (noMessage) {
      EXPECT_TRUE(effects.lines.empty());
      continue;
    }
    ASSERT_EQ(effects.lines.size(), 2u) << "once per identity, not again for the second look";
    const std::string app = EnvCalls::ApplicationName();
    EXPECT_EQ(effects.lines[0].rfind(app + ": cannot tell whether kit is running, going on as if it were not: ", 0),
              0u)
        << effects.lines[0];
    EXPECT_NE(effects.lines[0].find("(error 2)"), std::string::npos) << effects.lines[0];
    EXPECT_EQ(effects.lines[1].rfind(app + ": cannot tell whether tool is running", 0), 0u) << effects.lines[1];
  }
}

// Where nobody can see a box (a service's window station, session 0), the conflict is
// only logged, as with "-autorun".
TEST_F(MutexObjTest, ConflictShownOnlyWhereVisible) {
  std::string file = Properties(kConflictFile);
  HeldElsewhere holder({Name("kit@")});
  const std::string text = "The App Installer cannot be invoked while the Kit Manager is running.";
  struct Case {
    bool visible;
    int autorun;
    bool shown;
  };
  const Case cases[] = {{true, 0, true}, {false, 0, false}, {false, 1, false}, {true, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", autorun " << c.autorun);
    Messages::VisibleFunction previous =
        Messages::ReplaceVisible(c.visible ? +[] { return true; } : +[] { return false; });
    Shown().clear();
    LogCapture log;
    MutexObj guard("wx6", file);
    EXPECT_EQ(guard.IsRunning(c.autorun), 183u);
    Messages::ReplaceVisible(previous);
    EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{text} : std::vector<std::string>{});
    EXPECT_EQ(log.Entries(), std::vector<std::string>{Warning(text)});
  }
}

}  // namespace
