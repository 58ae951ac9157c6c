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
// (or until LogFile names another file), used under the lock only.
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

// What to tell of a failure: empty unless it is the run's first since Logger::Open.
std::string Failure(HeldLog& held, const char* failed, int error) {
  if (!held.reporting || held.told) return std::string();
  held.told = true;
  return failed + LogFile + ": " + LogFileHost::ErrorText(error) + " (error " + std::to_string(error) + ")";
}

// Writes the bytes whole through the held handle, opening it first when needed. Returns
// what to tell on standard error: empty unless this is the run's first failure since
// Logger::Open.
std::string WriteHeld(const char* data, std::size_t size, bool* reached) {
  Locked lock;
  HeldLog& held = Held();
  if (held.handle && held.path != LogFile) CloseHeld(held);
  int error = 0;
  const char* failed = nullptr;
  if (!held.handle) {
    held.handle = LogFileHost::Open(LogFile, !FollowFinalLink, &error);
    if (held.handle) {
      held.path = LogFile;
    } else {
      failed = "cannot open the log file ";
    }
  }
  if (held.handle && (error = LogFileHost::Append(held.handle, data, size)) != 0) {
    failed = "cannot write to the log file ";
  }
  *reached = failed == nullptr;
  return failed ? Failure(held, failed, error) : std::string();
}

// Writes the bytes; the first failure after Logger::Open is told once on standard error,
// unless messages are off.
void Tell(const std::string& failure) {
  if (failure.empty() || Quiet) return;
  Effects().WriteErrorLine(EnvCalls::ApplicationName() + ": " + failure);
}

// Whether the bytes reached the file.
bool Write(const char* data, std::size_t size) {
  bool reached = false;
  Tell(WriteHeld(data, size, &reached));
  return reached;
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

  bool Line(const std::string& level, const std::string& scope, const std::string& value) override {
    std::string line = TimeLine(Host::LocalTime());
    line += level + " " + scope + "=" + value + "\n";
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
  WriteLine(level == EnvNotes::Level::kWarning ? "WARNING:" : "INFO:", scope, value);
}
[[maybe_unused]] const EnvNotes::Writer kNoWriterBefore = EnvNotes::SetWriter(&WriteEnvNote);
}  // namespace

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

void WriteLine(const std::string& level, const std::string& scope, const std::string& value) {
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

void Info(std::string scope, std::string value) { WriteLine("INFO:", scope, value); }
void Info(std::string scope, int value) { WriteLine("INFO:", scope, std::to_string(value)); }
void Info(std::string scope, long value) { WriteLine("INFO:", scope, std::to_string(value)); }
void Warning(std::string scope, std::string value) { WriteLine("WARNING:", scope, value); }
void Error(std::string scope, std::string value) { WriteLine("ERROR:", scope, value); }
void Error(std::string scope, int value) { WriteLine("ERROR:", scope, std::to_string(value)); }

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
  std::string failure;
  {
    Locked lock;
    HeldLog& held = Held();
    // Opening (and telling why it failed) is left to the ordinary writes.
    if (!held.handle || held.path != LogFile) return false;
    int error = 0;
    if (!LogFileHost::WriteAtEnd(held.handle, write, &error)) return false;
    if (error != 0) {
      failure = Failure(held, "cannot write to the log file ", error);
    } else {
      WrittenFlag() = true;
    }
  }
  Tell(failure);
  return true;
}

void Close() {
  Locked lock;
  CloseHeld(Held());
  Held().reporting = false;
}

void RawAppender::Append(const char* data, std::size_t size) { AppendBytes(data, size); }

}  // namespace Logger
