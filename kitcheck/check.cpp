/*
 * Judges a launcher kit by putting the launcher's own start sequence through a recorder and
 * turning what was recorded into a report. Check first sets up process-wide state through scope
 * objects, then runs LRun under them, and afterwards hands one Report to a chain of helpers that
 * read the Recorder. Several helpers also read what earlier ones stored in the Report, so their
 * order matters. Judge comes after them and adds the findings, which are then merged, filtered and
 * weighed into the exit code. Because the scopes change globals, two checks must not overlap in
 * one process.
 */
#include <algorithm>
#include <memory>

#include "cleanup/log_scopes.h"
#include "config/data_control.h"
#include "config/expansion.h"
#include "config/log_scopes.h"
#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/launcher_status.h"
#include "env/mbcs.h"
#include "guard/mutex_obj.h"
#include "guard/named_mutex.h"
#include "kitcheck/codepage.h"
#include "kitcheck/findings.h"
#include "launcher/early_stop.h"
#include "launcher/log_scopes.h"
#include "kitcheck/paths.h"
#include "kitcheck/report.h"
#include "launcher/lrun.h"
#include "env/system.h"
#include "log/logger.h"
#include "process/command_split.h"

namespace KitCheck {

namespace {

// The process-wide values one run of the sequence sets, as a fresh launcher has them
// for the run and as they were afterwards.
class FreshProcess {
 public:
  // The initialisers save the current values before the body resets them. The host rules and the
  // module path are saved here too but changed later by Check, so this object must exist before
  // either is touched.
  FreshProcess()
      : logFile_(Logger::LogFile),
        noMessage_(NoMessage),
        module_(EnvCalls::ModulePath()),
        moduleCut_(EnvCalls::ModulePathCut()),
        rules_(HostRules::Active()) {
    Mbcs::Choose(nullptr);
    Logger::LogFile.clear();
    Logger::ForgetWritten();
    NoMessage = false;
  }
  // Puts back the saved values, including the module path that Check records for the judged
  // launcher. Entries remembered as written are forgotten again, so that nothing of the judged run
  // carries over to the caller's log.
  ~FreshProcess() {
    Logger::ForgetWritten();
    Logger::LogFile = logFile_;
    NoMessage = noMessage_;
    HostRules::Choose(rules_);
    Mbcs::Choose(nullptr);
    EnvCalls::SetModulePath(module_, moduleCut_);
  }

 private:
  std::string logFile_;
  bool noMessage_;
  std::string module_;
  bool moduleCut_;
  HostRules::Os rules_;
};

// The recorder as the run's effects, reads, log sink and configuration watcher.
class Recording {
 public:
  // UseSink and WatchConfig hand back what was installed before, and the destructor reinstalls it.
  // The recorder is held by reference or pointer throughout, so it must outlive this object.
  explicit Recording(Recorder& r) : system_(r, r), sink_(Logger::UseSink(&r)), watcher_(WatchConfig(&r)) {}
  // Undoes the constructor in reverse: the watcher, then the sink, and last system_, whose own
  // destructor runs after this body.
  ~Recording() {
    WatchConfig(watcher_);
    Logger::UseSink(sink_);
  }

 private:
  SystemScope system_;
  Logger::Sink* sink_;
  ConfigWatcher* watcher_;
};

// The first entry of that scope, or null. The pointer leads into the log itself, so it holds only
// as long as the log is not changed.
const LogEntry* Entry(const std::vector<LogEntry>& log, const std::string& scope) {
  for (const LogEntry& e : log) {
    if (e.scope == scope) return &e;
  }
  return nullptr;
}

// The launcher file in the judged host's notation, made full.
std::string LauncherPath(Recorder& rec, const std::string& given) {
  // A path that is already full in the other host's notation is kept, since making it full by this
  // machine's rules would misread it. Anything else is resolved here first and then translated.
  if (!rec.native() && rec.FullyQualified(given)) return given;
  std::string full = Host::FullPath(given).text;
  if (full.empty()) full = given;
  rec.UseDriveOf(full);
  return rec.JudgedPath(full);
}

// Which section answered a key: the platform section, "default", or none.
std::string SectionOf(const std::string& section, const std::string& key, const std::string& file) {
  char buffer[4096];
  for (const std::string& s : {section, std::string("default")}) {
    // A length of 0 does not tell an empty value from a missing key, so the key's existence is
    // asked as well. A key present but empty in the platform section thus still hides the one in
    // "default".
    if (Reads().ReadProfile(s, &key, buffer, sizeof buffer, file) != 0 || ProfileKeyExists(s, key, file)) {
      return "[" + s + "]";
    }
  }
  return "set nowhere";
}

// The entries whose placeholders a text holds, in the order expansion replaces them, up
// to the one that would take it past the bound (where the launcher stops).
std::vector<PlaceholderUse> PlaceholdersOf(std::string text, const std::vector<PropertyUse>& properties) {
  // The text is a working copy that is really expanded, because a value put in may bring the mark
  // of a later property. With A=<B> listed before B=x, the text <A> reports both A and B; with B
  // listed first it reports only A.
  std::vector<PlaceholderUse> used;
  std::string next;
  for (const PropertyUse& p : properties) {
    const std::string mark = "<" + p.name + ">";
    if (Mbcs::Find(text, mark) == std::string::npos) continue;
    // Recorded before the replacement is tried, so the property that breaks the bound is the last
    // one in the list.
    used.push_back({p.name, p.value, p.from});
    if (!Mbcs::ReplaceAllWithin(text, mark, p.value, kExpansionLimit, &next)) break;
    text.swap(next);
  }
  return used;
}

// Tells where each recorded property came from: the kit's own file, the built-in pair, or
// otherwise the master file. Section names are compared without regard to case, property names
// exactly.
std::vector<PropertyUse> PropertiesOf(const Recorder& rec, const KitFile& kit, bool master) {
  std::vector<std::string> own;
  for (const Ini::Section& s : kit.doc) {
    if (Mbcs::ToLower(s.name) != "properties") continue;
    for (const Ini::Key& k : s.keys) own.push_back(k.name);
    // Only the first [properties] section counts; keys of a repeated one are not taken as the
    // file's own.
    break;
  }
  std::vector<PropertyUse> out;
  const std::size_t n = rec.properties.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PropertyEntry& e = rec.properties[i];
    std::string from = "master";
    // The built-in pair is looked for only in the last two places, and only when a master file was
    // read; the same names earlier in the list are ordinary properties. With n = 5 this means i =
    // 3 and 4. Writing i + 2 >= n instead of i >= n - 2 keeps the unsigned sum from wrapping when
    // n is below 2.
    if (master && i + 2 >= n && (e.name == "WORKINGDIR" || e.name == "LAUNCHERDIR")) {
      from = "built-in";
    } else {
      for (const std::string& name : own) {
        if (name == e.name) from = "file";
      }
    }
    out.push_back({e.name, e.value, from});
  }
  return out;
}

// Each source starts with the text for the default and is replaced when the matching option was
// given with a value that is not empty.
void Locations(Report& r, const Recorder& rec) {
  r.dataLocation.value = rec.dataLocation;
  r.dataLocation.source = "the per-user folder";
  r.tempLocation.value = rec.tempLocation;
  r.tempLocation.source = rec.windows() ? "TMP, else TEMP" : "TMP, else TEMP, TMPDIR, /tmp";
  r.logFile.value = Logger::LogFile;
  r.logFile.source = "data location, application name and time";
  for (const OptionEvent& o : rec.options) {
    if (!o.valueRead || o.value.empty()) continue;
    if (o.option == "-datalocation") r.dataLocation.source = "-datalocation";
    if (o.option == "-templocation") r.tempLocation.source = "-templocation";
    if (o.option == "-applogloc") r.logFile.source = "-applogloc";
  }
  for (const Effect& e : rec.effects) {
    // The result is tested by its beginning only, so further text may follow. An empty temporary
    // location never matches.
    if (e.what == "create folder" && !rec.tempLocation.empty() && e.target == rec.tempLocation &&
        e.result.rfind("would be created", 0) == 0) {
      r.tempCreated = true;
    }
  }
}

// Copies the option events and settles the remaining arguments. Once settings were read, the later
// text is used; a run that stopped after the parse gives the text as parsed; one that stopped
// before it leaves remainingKnown as it was.
void Options(Report& r, const Recorder& rec) {
  for (const OptionEvent& o : rec.options) {
    r.options.push_back({o.option, o.at, o.cut, o.valueRead, o.value, o.override});
  }
  if (!rec.settings.empty()) {
    r.remainingKnown = true;
    r.remainingText = rec.remainingText;
  } else if (rec.parsed) {
    r.remainingKnown = true;
    r.remainingText = rec.parsedText;
  }
}

// Needs the properties file's path and r.properties to be filled in already. An overridden key
// takes its raw text from the option; for others the unexpanded text is read from the file again,
// since the recorded value no longer shows its placeholders.
void Keys(Report& r, const Recorder& rec) {
  for (const SettingEvent& s : rec.settings) {
    KeyUse k;
    k.key = s.key;
    k.value = s.value;
    if (s.overridden) {
      k.source = "option -" + s.key;
      k.raw = s.value;
    } else {
      k.source = SectionOf(s.section, s.key, r.propertiesFile.value);
      k.raw = ReadProfileValue(s.section, s.key, r.propertiesFile.value);
    }
    k.placeholders = PlaceholdersOf(k.raw, r.properties);
    r.keys.push_back(k);
  }
}

// The log tells which rule the launcher followed: the first scope of kRules that was logged wins.
// Reads r.keys, so Keys must have run.
void WorkingDir(Report& r, const Recorder& rec) {
  static const struct {
    const char* scope;
    const char* rule;
  } kRules[] = {
      {LogScope::kStartDirLaunchHome, "startdir set nowhere: the launcher's folder"},
      {LogScope::kStartDirWorkingDir, "startdir present but empty: the folder the launcher is started from"},
      {LogScope::kStartDir, "startdir"},
  };
  r.workingDir.source = "the folder the launcher is started from (the run stops before it chooses)";
  for (const auto& rule : kRules) {
    if (!Entry(rec.log, rule.scope)) continue;
    r.workingDir.source = rule.rule;
    for (const KeyUse& k : r.keys) {
      // Names the place that set the key, giving for example "startdir, [default]". A value of one
      // blank is treated like an empty one and adds nothing.
      if (k.key == "startdir" && !k.value.empty() && k.value != " ") r.workingDir.source += ", " + k.source;
    }
    break;
  }
  // A detached start overrides whatever rule the log showed.
  if (!rec.children.empty() && rec.children.front().way == ExeProc::Way::kDetached) {
    r.workingDir.source = rec.tempLocation.empty() ? "uninstall run: the per-user folder"
                                                   : "uninstall run: the temporary folder";
  }
  // Without a child, the value is the recorder's current directory at the end of the run.
  r.workingDir.value = rec.children.empty() ? rec.cwd() : rec.children.front().workingDir;
}

// Exclusion tests these texts by their beginning: each state that counts as running must start
// with "running", and the others must not. "not running" passes that test because the match has to
// be at position 0.
std::string ProbeState(const MutexEvent& m) {
  if (!m.looked) return "not looked at (another host's objects)";
  if (m.status == NamedMutex::kAlreadyExists) return "running";
  if (m.status == NamedMutex::kAccessDenied) return "running (its mutex may not be opened from here)";
  if (m.status == NamedMutex::kWrongKind) return "running (its name is taken by an object of another kind)";
  if (m.status == NamedMutex::kCreated) return "not running";
  return "cannot be looked at (code " + std::to_string(m.status) + "): taken as not running";
}

// Pairs the recorded probes with the identities of the norunwith list. The probes carry object
// names only, so each entry's name is worked out again with ExclusionName and compared.
void Exclusion(Report& r, const Recorder& rec) {
  if (!rec.parsed || r.section.empty() || !r.propertiesFound) return;
  const std::string& file = r.propertiesFile.value;
  r.norunwith = ReadProfileValue(r.section, "norunwith", file);
  r.id = ReadProfileValue(r.section, "id", file);
  if (!r.id.empty()) r.idDisplay = ReadProfileValue(r.section, "norunwith_display_" + r.id, file);
  // The probes come in the list's order, each under its identity's object name; those
  // after the own mutex are the second look, which only a conflict changes.
  const std::vector<std::string> entries = NorunwithEntries(r.norunwith);
  std::size_t next = 0;
  bool secondLook = false;
  for (const MutexEvent& m : rec.mutexes) {
    if (m.own) {
      r.ownMutex = m.name;
      secondLook = true;
      continue;
    }
    IdentityUse u;
    u.state = ProbeState(m);
    if (secondLook) {
      // A second look adds no row. It changes a row only when the program is now running, so one
      // that started between the two looks is shown as such.
      for (IdentityUse& seen : r.exclusion) {
        if (seen.mutex == m.name && u.state.rfind("running", 0) == 0) seen.state = u.state + ", seen by the second look";
      }
      continue;
    }
    while (next < entries.size() && ExclusionName(entries[next]) != m.name) ++next;
    // When no entry matches, the object name stands in for the identity.
    u.identity = next < entries.size() ? entries[next++] : m.name;
    u.mutex = m.name;
    u.display = ReadProfileValue(r.section, "norunwith_display_" + u.identity, file);
    r.exclusion.push_back(u);
  }
}

// Describes the first recorded child. The limit is set before the early return, so the report has
// it even when no child starts.
void Child(Report& r, const Recorder& rec) {
  r.commandLimit = rec.windows() ? 32766 : 2097152;
  if (rec.children.empty()) return;
  const ChildStart& c = rec.children.front();
  // True as soon as a start was tried, even a failed one; childFails tells the two apart, and
  // readers of childStarts must look at both.
  r.childStarts = true;
  r.childFails = c.failure.stage != ExeProc::Failure::Stage::kNone;
  r.childFailure = c.failure.text;
  r.childWay = c.way;
  r.runWay = WayName(c.way);
  if (c.way == ExeProc::Way::kDetached) {
    r.runWhy = "the command line names uninstall.jar: started detached, not waited for";
  } else if (c.way == ExeProc::Way::kCaptured) {
    r.runWhy = "-noconsole not given: output to the console and the log";
  } else {
    r.runWhy = "-noconsole given: the child shares the console, nothing captured";
  }
  r.commandLine = c.commandLine;
  r.commandLength = c.commandLine.size();
  CommandSplit::Program(c.commandLine, &r.program);
  r.argv = CommandSplit::Arguments(c.commandLine);
  r.showWindow = c.show == 1;
  r.childDir = c.workingDir;
  if (!c.programChecked) r.notChecked.push_back(c.programNote);
  // A working directory where this machine cannot look (another drive) is taken as there.
  for (const Effect& e : rec.effects) {
    if (e.what == "change directory" && e.result == "not visible from here")
      r.notChecked.push_back("the working directory " + e.target + " cannot be looked at from here");
  }
  // Replaces the full log size that Check put here, so that entries logged after the child's start
  // can be told from those before it.
  r.logBeforeChild = c.logEntries;
}

// The run's first entry of that level and scope, or null.
const LogEntry* Logged(const std::vector<LogEntry>& log, Logger::Level level, const std::string& scope) {
  for (const LogEntry& e : log) {
    if (e.level == level && e.scope == scope) return &e;
  }
  return nullptr;
}

// Shows the first recorded script, or says why there is none. Relies on childStarts and childWay,
// which Child sets.
void CleanUp(Report& r, const Recorder& rec) {
  if (!rec.scripts.empty()) {
    r.cleanupScript = rec.scripts.front().path;
    r.cleanupText = rec.scripts.front().text;
    r.cleanupWhy = "-cleandir " + rec.cleanDir;
    r.cleanupNote = "the number in the name is drawn at random by each run";
    if (rec.oemUnconverted) {
      r.cleanupNote +=
          "; non-ASCII bytes of the paths stand as the kit gives them: the launcher writes them in the OEM "
          "code page of the Windows machine (or as its short names), which only that machine can tell";
    }
    return;
  }
  // The order of the reasons matters: each one holds only because those above it are ruled out,
  // and the last is what remains when nothing else explains the missing script.
  if (!r.childStarts) {
    r.cleanupWhy = "none: the run stops before";
  } else if (r.childWay == ExeProc::Way::kDetached) {
    r.cleanupWhy = "none: an uninstall run writes no clean-up script";
  } else if (rec.cleanDir.empty()) {
    r.cleanupWhy = "none: -cleandir not given";
  } else if (!rec.cleanup) {
    r.cleanupWhy = "none: -nocleanup given";
  } else if (const LogEntry* e = Logged(rec.log, Logger::Level::kWarning, LogScope::kCleanDir)) {
    r.cleanupWhy = "none: the folder left by the option parse is not the folder named: " + e->value;
  } else if (Logged(rec.log, Logger::Level::kWarning, LogScope::kCleanDirLink)) {
    r.cleanupWhy = "none: the folder of -cleandir is itself a link; its path would be resolved again when "
                   "the script ran";
  } else {
    r.cleanupWhy = "none: the folder of -cleandir is not found (or ends with a separator)";
  }
}

// The properties file named in the notation of the launcher path as given: its folder as
// given and the file's name.
std::string GivenPropertiesPath(const std::string& launcher, const std::string& judged) {
  // The launcher's path was typed on this machine and is cut at this machine's separators, while
  // the judged path may be in either notation. Launcher "kit/setup_console" with a judged path
  // ending in "\setup.ini" gives "kit/setup.ini"; a launcher without a folder gives the bare file
  // name.
  const std::size_t cut = launcher.find_last_of(HostRules::Built() == HostRules::Os::kWindows ? "\\/" : "/");
  const std::size_t name = judged.find_last_of("\\/");
  const std::string file = name == std::string::npos ? judged : judged.substr(name + 1);
  return cut == std::string::npos ? file : launcher.substr(0, cut + 1) + file;
}

// Identical findings as one, with their count, in the order they first came.
void Merge(std::vector<Finding>& findings) {
  std::vector<Finding> merged;
  for (const Finding& f : findings) {
    // The fix and the count are not compared: the first finding keeps its fix and takes up the
    // counts of the others. A class path naming the same missing file 600 times becomes one
    // finding with count 600.
    auto same = std::find_if(merged.begin(), merged.end(), [&](const Finding& m) {
      return m.code == f.code && m.severity == f.severity && m.message == f.message && m.file == f.file &&
             m.section == f.section && m.key == f.key && m.argument == f.argument && m.line == f.line;
    });
    if (same != merged.end()) {
      same->count += f.count;
    } else {
      merged.push_back(f);
    }
  }
  findings.swap(merged);
}

// The last ERROR entry of the run: why it stopped.
const LogEntry* LastError(const std::vector<LogEntry>& log) {
  for (auto e = log.rbegin(); e != log.rend(); ++e) {
    // The reverse iterator is dereferenced first and then turned into a plain pointer to that
    // entry in the log.
    if (e->level == Logger::Level::kError) return &*e;
  }
  return nullptr;
}

// Puts the launcher's exit status into words, using the results of Child.
void Status(Report& r, const Recorder& rec, int status) {
  r.status = status;
  switch (status) {
    case LauncherStatus::kPropertiesMissing:
    case LauncherStatus::kPlatformUnknown:
    case LauncherStatus::kLackOfMemory:
    case LauncherStatus::kConflict:
      // The result of Find is used without a test, so each status listed in this switch must have
      // an entry in the LauncherStatus table.
      r.statusMeaning = LauncherStatus::Find(status)->meaning;
      return;
  }
  if (!r.unconvertedFolder.source.empty()) {
    r.statusMeaning = "7: " + UnconvertedFolderText(r.unconvertedFolder);
    return;
  }
  // Asked before the other child cases, because childStarts is also true for a child that failed
  // to start.
  if (r.childFails) {
    r.statusMeaning = "-1: the child cannot be started: " + r.childFailure;
  } else if (r.childWay == ExeProc::Way::kDetached) {
    r.statusMeaning = "0: the uninstaller is started detached and not waited for";
  } else if (r.childStarts) {
    // Only here is the status unknown beforehand, since it will be the child's own exit code.
    r.statusIsChilds = true;
    r.statusMeaning = "the child's exit code";
  } else if (const LogEntry* e = LastError(rec.log)) {
    r.statusMeaning = "no child is started: " + e->value;
  } else {
    r.statusMeaning = "no child is started";
  }
}

// The lead bytes the launcher's text operations use for the run: those of the code page
// judged by, where that is not this machine's own; none under the POSIX rules.
class LeadBytes {
 public:
  LeadBytes(const Recorder& rec, int asked, int* codePage) {
    *codePage = 0;
    // Under the POSIX rules the table stays zeroed and is chosen as it is, so no byte counts as a
    // lead byte.
    bool choose = !rec.windows();
    if (rec.windows()) {
      *codePage = asked != 0 ? asked : rec.native() ? Host::AnsiCodePage() : kDefaultCodePage;
      // A code page asked for comes first, then this machine's own, then the default. On a Windows
      // machine judging for itself with none asked, no table is chosen and the system's own
      // handling stays in force.
      choose = (asked != 0 || !rec.native()) && Mbcs::AnsiCodePageLeads(*codePage, &table_);
    }
    if (choose) Mbcs::Choose(&table_);
  }
  ~LeadBytes() { Mbcs::Choose(nullptr); }

 private:
  Mbcs::LeadTable table_{};
};

}  // namespace

// Everything the caller needs is copied into the Report, because the recorder ends with this
// function. The scope objects end in reverse order of declaration: recording before the rec it
// points to, and fresh last, so the order of these declarations must be kept.
Report Check(const Request& request) {
  Report r;
  FreshProcess fresh;
  HostRules::Choose(request.host);
  Recorder rec(request.host, request.platform);
  r.host = HostRules::Name(request.host);
  r.foreign = !rec.native();
  LeadBytes leadBytes(rec, request.codePage, &r.codePage);
  r.launcher = {LauncherPath(rec, request.launcher), "LAUNCHER"};
  // The path the system tells the launcher, which Windows cuts when it is too long.
  const std::string told =
      rec.windows() ? KitPaths::WinModulePath(r.launcher.value, &r.launcherCut) : r.launcher.value;
  EnvCalls::RecordApplication(request.launcher, told, r.launcherCut);
  r.applicationName = {EnvCalls::ApplicationName(),
                       r.launcherCut ? "the name the launcher is started by (its path is cut)"
                                     : "the launcher's file name without its extension"};

  // From here the run's effects and reads go to the recorder. The scope lasts to the end of the
  // function, so the helpers that read the properties file again see it as the run did.
  Recording recording(rec);
  // Holds pointers into r.launcher.value and request.args, so neither may change before
  // JoinArguments has used them.
  std::vector<const char*> argv = {r.launcher.value.c_str()};
  for (const std::string& a : request.args) argv.push_back(a.c_str());
  r.commandText = JoinArguments(static_cast<int>(argv.size()), argv.data());
  LauncherArguments args;
  for (std::size_t i = 0; i < request.args.size(); ++i) {
    // argsExact may be shorter than args; an argument without a flag counts as exact. With three
    // arguments and the flags {true, false}, the first and third are exact and the second is not.
    args.push_back(Host::AnsiText{request.args[i], i >= request.argsExact.size() || request.argsExact[i]});
  }
  LRun run(r.commandText, LAUNCHER_MODE_CONSOLE, 1);
  run.argumentLoss = FindArgumentLoss(args);
  const int status = run.start();
  r.unconvertedFolder = EnvCalls::FirstUnconvertedFolder();

  r.propertiesFile = {run.PropertiesFilePath(),
                      "the launcher's folder, the application name without \"_console\", .ini"};
  // A cut launcher path ends the run with another status before the file is looked for, so it has
  // to be ruled out separately.
  r.propertiesFound = status != LauncherStatus::kPropertiesMissing && !r.launcherCut;
  r.effects = rec.effects;
  r.messages = rec.messages;
  r.errorLines = rec.errorLines;
  r.logHeader = rec.header;
  r.log = rec.log;
  r.logBeforeChild = rec.log.size();

  if (const LogEntry* e = Entry(rec.log, LogScope::kPlatform)) r.platform.value = e->value;
  if (r.platform.value.empty()) {
    r.platform.source = "not determined: the run stops before";
  } else if (!request.platform.empty()) {
    r.platform.source = "--platform";
  } else if (rec.native()) {
    r.platform.source = "this host's answer";
  } else {
    r.platform.source = "taken as a 64-bit system (--platform chooses)";
  }
  r.section = r.platform.value;

  KitFile kit;
  kit.path = r.propertiesFile.value;
  kit.bytes = rec.FileBytes(rec.Full(kit.path));
  kit.doc = Ini::Parse(kit.bytes);
  if (const LogEntry* e = Entry(rec.log, LogScope::kMasterProperty)) r.masterFile = e->value;

  // Keys needs the properties, the remaining placeholders need the text from Options, WorkingDir
  // needs the keys, CleanUp and Status need the child. Judge sees the filled report.
  Locations(r, rec);
  Options(r, rec);
  r.properties = PropertiesOf(rec, kit, !r.masterFile.empty());
  Keys(r, rec);
  r.remainingPlaceholders = PlaceholdersOf(r.remainingText, r.properties);
  WorkingDir(r, rec);
  Exclusion(r, rec);
  Child(r, rec);
  CleanUp(r, rec);
  Status(r, rec, status);
  Judge(r, rec, kit);

  r.launcherGiven = request.launcher;
  r.propertiesGiven = GivenPropertiesPath(request.launcher, r.propertiesFile.value);
  // Judged for the other host, the file is named as it was given here.
  if (r.foreign) {
    for (Finding& f : r.findings) {
      if (f.file == r.propertiesFile.value) f.file = r.propertiesGiven;
    }
  }
  Merge(r.findings);
  // Excluded codes go before the count below, so they cannot affect the exit code.
  r.findings.erase(std::remove_if(r.findings.begin(), r.findings.end(),
                                  [&](const Finding& f) {
                                    return std::find(request.exclude.begin(), request.exclude.end(), f.code) !=
                                           request.exclude.end();
                                  }),
                   r.findings.end());
  // Every run without a child (or whose child cannot start) ends with the launcher's own status.
  const int lowest = SeverityRank(request.severity);
  // A smaller rank is graver. For severity "warning" the limit is 1: errors (0) and warnings (1)
  // count, an info finding (2) does not.
  const bool counted = std::any_of(r.findings.begin(), r.findings.end(),
                                   [&](const Finding& f) { return SeverityRank(f.severity) <= lowest; });
  // 2 when no child would run, whatever the findings; else 1 when a finding counts, and 0 when
  // none does.
  r.exitCode = !r.childStarts || r.childFails ? 2 : (counted ? 1 : 0);
  return r;
}

// Ranks a severity, 0 being the gravest. An unknown text gives -1, and as the requested severity
// that lets none of the three known ones count.
int SeverityRank(const std::string& severity) {
  if (severity == "error") return 0;
  if (severity == "warning") return 1;
  if (severity == "info") return 2;
  return -1;
}

}  // namespace KitCheck
