#include "guard/mutex_obj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "config/data_control.h"
#include "env/env_calls.h"
#include "env/mbcs.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"
#include "tests/support/guard_test_support.h"

#ifdef _WIN32
#include <windows.h>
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

#ifndef _WIN32
// A lock name that is no lock file (a folder in its place) tells nothing about a
// holder: no conflict, its code is the result only while it is the last probe.
TEST_F(MutexObjTest, FailedProbeIsNoConflict) {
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
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", open.path().c_str());
  MutexObj guard("wx6", Properties("[wx6]\nnorunwith=kit@\nid=app@\n"));
  EXPECT_EQ(guard.IsRunning(1), static_cast<unsigned>(EACCES));
  const std::string error = " (error " + std::to_string(EACCES) + ")";
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{
                                "WARNING: MutexObj::IsRunning::mutex=" + Name("kit@") + error,
                                "WARNING: NamedMutex::Create::folder=" + open.path(),
                                "WARNING: MutexObj::IsRunning::mutex=" + Name("app@") + error,
                            }));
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
// names are asked for, and what is logged. Statuses are Windows' codes.
class MutexObjDecisionTest : public testing::Test {
 protected:
  enum : unsigned { kDenied = 5, kInvalidHandle = 6 };
  MutexObj::MutexCalls Calls() {
    return {[this](const std::string& name) {
              std::string id = name.substr(std::string(ExclusionPrefix).size());
              asked.push_back("probe " + id);
              return answers.count(id) ? answers[id] : 0u;
            },
            [this](const std::string& name, bool owner, unsigned* status) -> NamedMutex::Handle* {
              std::string id = name.substr(std::string(ExclusionPrefix).size());
              asked.push_back((owner ? "own " : "made by a probe ") + id);
              *status = answers.count(id) ? answers[id] : 0;
              return *status == 0 || *status == 183 ? reinterpret_cast<NamedMutex::Handle*>(&handle_)
                                                    : nullptr;
            },
            [this](NamedMutex::Handle* h) {
              if (h) ++closed;
            },
            kDenied, kInvalidHandle};
  }
  unsigned Run(const std::string& list, const std::string& id) {
    auto read = [&](std::string, std::string key, std::string) -> std::string {
      if (key == "norunwith") return list;
      if (key == "id") return id;
      return "<" + key.substr(std::string("norunwith_display_").size()) + ">";
    };
    MutexObj guard("wx6", "unused.ini", read, Calls());
    unsigned result = guard.IsRunning(1);
    held = guard.HoldsOwnMutex();
    return result;
  }
  std::map<std::string, unsigned> answers;
  std::vector<std::string> asked;
  int closed = 0;
  bool held = false;
  LogCapture log_;

 private:
  char handle_ = 0;
};

TEST_F(MutexObjDecisionTest, AnswersOfTheProbes) {
  struct Case {
    const char* name;
    std::map<std::string, unsigned> answers;
    unsigned want;
    std::vector<std::string> asked;
    std::vector<std::string> log;
    bool held;
  };
  const std::string conflict =
      "WARNING: MutexObj::IsRunning=The <App > cannot be invoked while the <kit> is running.";
  const Case cases[] = {
      {"nothing running", {}, 0, {"probe kit", "probe tool", "own app"}, {}, true},
      {"made already", {{"kit", 183}}, 183, {"probe kit"}, {conflict}, false},
      {"exists, may not be opened", {{"kit", kDenied}}, 183, {"probe kit"}, {conflict}, false},
      {"exists as another kind of object", {{"kit", kInvalidHandle}}, 183, {"probe kit"}, {conflict}, false},
      {"a failed probe is no conflict, but said",
       {{"tool", 3}},
       3,
       {"probe kit", "probe tool", "own app"},
       {"WARNING: MutexObj::IsRunning::mutex=" + std::string(ExclusionPrefix) + "tool (error 3)"},
       true},
      {"own mutex that fails is said",
       {{"app", 2}},
       0,
       {"probe kit", "probe tool", "own app"},
       {"WARNING: MutexObj::IsRunning::mutex=" + std::string(ExclusionPrefix) + "app (error 2)"},
       false},
      {"own mutex held by another copy or account: no concern",
       {{"app", kDenied}},
       0,
       {"probe kit", "probe tool", "own app"},
       {},
       false},
      {"own name taken by another kind of object: seen taken all the same",
       {{"app", kInvalidHandle}},
       0,
       {"probe kit", "probe tool", "own app"},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    answers = c.answers;
    asked.clear();
    EXPECT_EQ(Run("kit,tool", "App "), c.want);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(log.Entries(), c.log);
    EXPECT_EQ(held, c.held);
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
