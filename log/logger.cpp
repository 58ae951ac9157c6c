#include "log/logger.h"

#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "env/notes.h"
#include "env/system.h"
#include "log/log_file.h"

namespace Logger {

std::string LogFile;
bool FollowFinalLink = false;
bool Quiet = false;

namespace {
// The run's one handle on the log: opened by the first write, kept to the end of the run
// (or until LogFile names another file), used under the lock only. Nothing that allocates
// runs under the lock: memory that runs out ends the run with a log entry, which takes the
// lock too. So the handle is opened before the lock is taken, and the text of a failure
// made after it is let go.
struct HeldLog {
  LogFileHost::Handle* handle = nullptr;
  std::string path;      // the file the handle was opened for
  bool reporting = false;  // Logger::Open has run: a failure from here on is told
  bool told = false;       // a failure has been told on standard error
};

HeldLog& Held() {
  static HeldLog held;
  return held;
}

class Locked {
 public:
  Locked() { LogFileHost::Lock(); }
  ~Locked() { LogFileHost::Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

void CloseHeld(HeldLog& held) {
  LogFileHost::Close(held.handle);
  held.handle = nullptr;
  held.path.clear();
  held.told = false;
}

// Whether a failure is the one to tell: the run's first since Logger::Open. Under the lock.
bool FirstFailure(HeldLog& held) {
  if (!held.reporting || held.told) return false;
  held.told = true;
  return true;
}

std::string FailureText(const char* failed, int error) {
  std::string why = LogFileHost::ErrorText(error);
  if (error == LogFileHost::kMoreThanOneLink) {
    why =
        "the file has other names too (hard links): outside the account's profile only a file with one "
        "name is written";
  }
  return failed + LogFile + ": " + why + " (error " + std::to_string(error) + ")";
}

// Tells the failure on standard error, unless messages are off.
void Tell(const char* failed, int error) {
  if (Quiet) return;
  Effects().WriteErrorLine(EnvCalls::ApplicationName() + ": " + FailureText(failed, error));
}

// A handle opened outside the lock, for a write that found none held; closed unless the
// write made it the held one.
struct Fresh {
  bool tried = false;
  std::string path;
  LogFileHost::Handle* handle = nullptr;
  int error = 0;
  ~Fresh() { LogFileHost::Close(handle); }
};

// Writes the bytes whole through the held handle, opening it first when needed; the first
// failure after Logger::Open is told once on standard error, unless messages are off.
// Whether the bytes reached the file.
bool Write(const char* data, std::size_t size) {
  Fresh fresh;
  const char* failed = nullptr;
  int error = 0;
  bool tell = false;
  for (int round = 0;; ++round) {
    bool done = true;
    {
      Locked lock;
      HeldLog& held = Held();
      if (held.handle && held.path != LogFile) CloseHeld(held);
      if (!held.handle && fresh.handle && fresh.path == LogFile) {
        held.handle = fresh.handle;
        held.path.swap(fresh.path);
        fresh.handle = nullptr;
      }
      if (held.handle) {
        error = LogFileHost::Append(held.handle, data, size);
        if (error != 0) failed = "cannot write to the log file ";
      } else if (fresh.tried && (fresh.path == LogFile || round > 1)) {
        failed = "cannot open the log file ";
        error = fresh.error;
      } else {
        done = false;
      }
      if (failed) tell = FirstFailure(held);
    }
    if (done) break;
    LogFileHost::Close(fresh.handle);
    fresh.handle = nullptr;
    fresh.path = LogFile;
    fresh.handle = LogFileHost::Open(fresh.path, !FollowFinalLink, &fresh.error);
    fresh.tried = true;
  }
  if (tell) Tell(failed, error);
  return failed == nullptr;
}

// The launcher's own text with the host's line ends.
bool WriteText(const std::string& text) {
  if (!LogFileHost::kCrLf) return Write(text.data(), text.size());
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Write(out.data(), out.size());
}

// The log file itself: every header, entry and raw text whole, through the run's handle.
class FileSink : public Sink {
 public:
  bool Header(const std::string& name, const std::string& folder) override {
    std::string header = TimeLine(Host::LocalTime());
    header += name + " started.... \n";
    header += "path= " + folder + "\n";
    header += "logfile= " + LogFile + "\n";
    return WriteText(header);
  }

  bool Line(Level level, const std::string& scope, const std::string& value) override {
    std::string line = TimeLine(Host::LocalTime());
    line += LevelText(level);
    line += " " + scope + "=" + value + "\n";
    return WriteText(line);
  }

  bool Raw(const char* data, std::size_t size) override { return Write(data, size); }
};

Sink*& CurrentSink() {
  static Sink* sink = nullptr;
  return sink;
}

bool& WrittenFlag() {
  static bool written = false;
  return written;
}

void Count(bool reached) {
  if (reached) WrittenFlag() = true;
}

Sink& InUse() {
  static FileSink file;
  return CurrentSink() ? *CurrentSink() : file;
}

// The environment queries' notes are entries like any other, from the program's start.
void WriteEnvNote(EnvNotes::Level level, const std::string& scope, const std::string& value) {
  WriteLine(level == EnvNotes::Level::kWarning ? Level::kWarning : Level::kInfo, scope, value);
}
[[maybe_unused]] const EnvNotes::Writer kNoWriterBefore = EnvNotes::SetWriter(&WriteEnvNote);
}  // namespace

const char* LevelText(Level level) {
  switch (level) {
    case Level::kInfo:
      return "INFO:";
    case Level::kWarning:
      return "WARNING:";
    case Level::kError:
      return "ERROR:";
  }
  return "INFO:";
}

Sink* UseSink(Sink* sink) {
  Sink* previous = CurrentSink();
  CurrentSink() = sink;
  return previous;
}

std::string TimeLine(const std::tm& tm) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // As "%02d" would print them, without the formatted printing (a fifth of the Windows
  // executable once linked).
  auto two = [](int v) { return v >= 0 && v < 10 ? "0" + std::to_string(v) : std::to_string(v); };
  std::string line = kDays[(tm.tm_wday % 7 + 7) % 7];
  line += ' ';
  line += kMonths[(tm.tm_mon % 12 + 12) % 12];
  line += ' ' + two(tm.tm_mday) + ' ' + two(tm.tm_hour) + ':' + two(tm.tm_min) + ':' + two(tm.tm_sec) + ' ' +
          std::to_string(tm.tm_year + 1900) + '\n';
  return line;
}

bool Written() { return WrittenFlag(); }
void ForgetWritten() { WrittenFlag() = false; }

void WriteLine(Level level, const std::string& scope, const std::string& value) {
  if (LogFile.empty()) return;
  Count(InUse().Line(level, scope, value));
}

void Open(std::string name) {
  if (LogFile.empty()) return;
  std::string folder = EnvCalls::FolderOf(LogFile);
  int rc = Effects().CreateFolderTree(folder);
  {
    Locked lock;
    Held().reporting = true;
  }
  if (rc != Host::kFolderCreated && rc != Host::kFolderFileExists && rc != Host::kFolderAlreadyExists) return;
  Count(InUse().Header(name, folder));
}

void Info(std::string scope, std::string value) { WriteLine(Level::kInfo, scope, value); }
void Info(std::string scope, int value) { WriteLine(Level::kInfo, scope, std::to_string(value)); }
void Info(std::string scope, long value) { WriteLine(Level::kInfo, scope, std::to_string(value)); }
void Warning(std::string scope, std::string value) { WriteLine(Level::kWarning, scope, value); }
void Error(std::string scope, std::string value) { WriteLine(Level::kError, scope, value); }
void Error(std::string scope, int value) { WriteLine(Level::kError, scope, std::to_string(value)); }

void AppendRaw(std::string text) {
  // Written as a C string: the text ends at its first NUL.
  AppendBytes(text.c_str(), std::char_traits<char>::length(text.c_str()));
}

void AppendBytes(const char* data, std::size_t size) {
  if (LogFile.empty()) return;
  Count(InUse().Raw(data, size));
}

bool WriteAtEnd(const std::function<int(int fd)>& write) {
  if (LogFile.empty() || CurrentSink()) return false;
  int error = 0;
  bool tell = false;
  {
    Locked lock;
    HeldLog& held = Held();
    // Opening (and telling why it failed) is left to the ordinary writes.
    if (!held.handle || held.path != LogFile) return false;
    if (!LogFileHost::WriteAtEnd(held.handle, write, &error)) return false;
    if (error != 0) {
      tell = FirstFailure(held);
    } else {
      WrittenFlag() = true;
    }
  }
  if (tell) Tell("cannot write to the log file ", error);
  return true;
}

void Close() {
  Locked lock;
  CloseHeld(Held());
  Held().reporting = false;
}

void RawAppender::Append(const char* data, std::size_t size) { AppendBytes(data, size); }

}  // namespace Logger
