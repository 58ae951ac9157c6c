// One run of the launcher's sequence carried out on paper. Every effect is recorded
// instead of made; every read is answered as the system would answer once the effects
// recorded so far had been made (the current directory, folders that would be created,
// a script that would be written), by the rules of the host being judged. The log's
// entries, the options the parse finds and the settings the look-ups read are kept as
// they come.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cleanup/clean_proc.h"
#include "config/data_control.h"
#include "env/host_rules.h"
#include "process/child_plan.h"
#include "process/program_search.h"
#include "process/run_failure.h"
#include "env/system.h"
#include "log/logger.h"

namespace KitCheck {

struct Effect {
  std::string what;    // "create folder", "change directory", "probe mutex", "hold mutex",
                       // "show message", "write standard error", "start child",
                       // "write script", "write log header"
  std::string target;  // the path, name, text or command line
  std::string result;  // what would come of it
};

struct OptionEvent {
  std::string option;
  std::size_t at = 0;
  bool cut = false;
  std::string text;  // the command text before the search
  bool valueRead = false;
  std::string value;
  bool override = false;  // "-" and a setting key, found by a setting look-up
};

struct SettingEvent {
  std::string section, key, value;
  bool overridden = false;
};

struct MutexEvent {
  std::string name;
  bool own = false;  // the product's own mutex, else a probe
  unsigned status = 0;
  bool looked = false;  // the status is this machine's answer, not an assumption
};

// "captured", "plain", "detached": a way of running as the reports name it.
const char* WayName(ExeProc::Way way);

struct ChildStart {
  ExeProc::Way way = ExeProc::Way::kCaptured;
  std::string commandLine;
  unsigned char show = 0;
  std::string workingDir;
  std::size_t logEntries = 0;  // entries written before the start
  // What the judged host's start would meet: a failure (the run gives -1), or none.
  ExeProc::Failure failure;
  std::string programPath;     // the file that would be started, when found
  bool programChecked = true;  // false: the program lies where this machine cannot look
  std::string programNote;     // why it was not checked
  ProgramSearch::Result search;  // the program search's answer, and what the start makes of it
};

struct LogEntry {
  Logger::Level level = Logger::Level::kInfo;
  std::string scope, value;
};

class Recorder : public SystemEffects, public SystemReads, public Logger::Sink, public ConfigWatcher {
 public:
  // os: the judged host's rules; platform: "wx6" or "win" to answer in place of the
  // host's own platform query, empty to ask it.
  Recorder(HostRules::Os os, const std::string& platform);
  // Out of line: an inline one puts its thunks in every file that uses a Recorder, and
  // the mingw-w64 linker with link-time optimisation then finds them twice.
  ~Recorder() override;

  bool windows() const { return windows_; }
  // Judging this machine's own host: every read is this host's own answer.
  bool native() const { return native_; }
  // A full path of the judged host as a path of this machine; false when it has none here.
  bool MachinePath(const std::string& full, std::string* machine);
  // A path of this machine in the judged host's notation.
  std::string JudgedPath(const std::string& machinePath) const;
  // Judging by the POSIX rules on Windows: the drive that "/" stands for, that of the kit.
  void UseDriveOf(const std::string& machinePath);
  // A path made full by the judged host's rules against the current directory.
  std::string Full(const std::string& path);
  bool FullyQualified(const std::string& path) const;
  // A folder of the judged host that stands by its variable's name (KitPaths::IsSymbolic),
  // which this machine cannot show.
  bool Symbolic(const std::string& path) const;

  // What the run would have done and told.
  std::vector<Effect> effects;
  std::vector<MutexEvent> mutexes;
  std::vector<std::string> messages;
  std::vector<std::string> errorLines;  // lines on standard error
  std::vector<ChildStart> children;
  struct Script {
    std::string path, text;
  };
  std::vector<Script> scripts;
  // A path was written for cmd without the OEM conversion, which only the judged
  // Windows machine can make: its non-ASCII bytes stand as the kit gives them.
  bool oemUnconverted = false;
  bool header = false;
  std::string headerFolder;
  std::vector<LogEntry> log;
  std::vector<OptionEvent> options;
  std::vector<SettingEvent> settings;
  // The options object after the parse, and as the last setting look-up left it.
  bool parsed = false;
  std::string parsedText;  // the command text the parse left
  std::vector<PropertyEntry> properties;
  std::string remainingText, programName, javaOptions, cleanDir, tempLocation, dataLocation;
  bool console = true, cleanup = true, autorun = false;
  std::string startDir;  // the current directory when the run began

  // ---- SystemEffects
  int CreateFolderTree(const std::string& path) override;
  int CreatePrivateFolder(const std::string& path) override;
  bool SetCurrentDir(const std::string& path, SystemReason* reason) override;
  NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) override;
  void CloseMutex(NamedMutex::Handle*) override {}
  void ShowMessage(const std::string& text) override;
  void WriteErrorLine(const std::string& line) override;
  int RunCaptured(int launcherMode, unsigned char show, const std::string& commandLine,
                  ExeProc::Failure* failure) override;
  int RunPlain(const std::string& commandLine, ExeProc::Failure* failure) override;
  int RunDetached(const std::string& commandLine, ExeProc::Failure* failure) override;
  WriteNewResult WriteNew(const std::string& path, const std::string& text, int* error) override;

  // ---- SystemReads
  Host::AnsiText CurrentDir() override { return Host::AnsiText{cwd_, cwdExact_}; }
  const std::string& cwd() const { return cwd_; }
  Host::AnsiText FullPath(const std::string& path) override;
  bool PathExists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  ProgramLook LookProgram(const std::string& path) override;
  std::string FileStart(const std::string& path, std::size_t size) override;
  unsigned LookMutex(const std::string& name) override;
  bool FindCleanDir(const std::string& cleanDir, std::string* fullPath) override;
  bool ToOem(const std::string& ansi, std::string* oem) override;
  bool ShortPath(const std::string& path, std::string* shortPath) override;
  bool GetEnv(const std::string& name, Host::AnsiText* value) override;
  bool AccountHome(std::string* home) override;
  std::size_t ReadProfile(const std::string& section, const std::string* key, char* buffer, std::size_t size,
                          const std::string& file) override;
  Host::PlatformProbe ProbePlatform() override;
  bool ReadVersion(bool extended, Host::VersionRecord* record) override;
  bool DisplayVisible() override;
  bool Rand(std::uint64_t* bits) override;
  bool IsLink(const std::string& path) override;

  // ---- Logger::Sink
  bool Header(const std::string& name, const std::string& folder) override;
  bool Line(Logger::Level level, const std::string& scope, const std::string& value) override;
  bool Raw(const char*, std::size_t) override { return LogReachable(); }

  // ---- ConfigWatcher
  void OptionFound(const std::string& option, std::size_t at, bool cut, const std::string& text) override;
  void OptionValue(const std::string& option, const std::string& value) override;
  void Parsed(const DataControl& options) override;
  void SettingRead(const DataControl& options, const std::string& section, const std::string& key,
                   const std::string& value, bool overridden) override;

  // launchercmd or launcherargs gave the command its program (else the first word of the
  // other launch keys stands in its place).
  bool ProgramConfigured() const;

  // What a full path is on this machine once the recorded effects are counted.
  enum class Seen { kMissing, kFile, kFolder, kUnknown };
  Seen Look(const std::string& full);
  // The bytes of a file of the judged host, read through the mapping; empty when missing.
  std::string FileBytes(const std::string& full);

 private:
  void Snapshot(const DataControl& o);
  // A mutex of that name as this machine shows it (looked at only when the judged host is
  // this one), recorded; the product's own (own) or a probe.
  const MutexEvent& RecordMutex(const std::string& name, bool own);
  // The path of this machine of a file that a full path names; false when it is no file
  // here (missing, a folder, made only by the recorded effects, or not visible).
  bool MachineFile(const std::string& full, std::string* machine);
  // The folder that holds a full path (a root holds itself).
  std::string Parent(const std::string& full) const;
  int StartChild(ExeProc::Way way, unsigned char show, const std::string& commandLine,
                 ExeProc::Failure* failure);
  // Whether an entry would reach the log file: its folder is there (or would be made).
  bool LogReachable();
  // The judged host's start of a command line, told in c.failure and c.programPath.
  void PredictStart(ChildStart& c);
  bool windows_;
  bool native_;
  std::string platform_;
  std::string drive_;  // this machine's current drive, for the POSIX view of a Windows machine
  std::string cwd_;
  bool cwdExact_ = true;  // the current folder has a form in the code page
  std::set<std::string> madeFolders_;
  std::set<std::string> madeFiles_;
};

}  // namespace KitCheck
