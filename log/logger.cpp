#include "log/logger.h"

#include "env/env_calls.h"
#include "env/host_env.h"
#include "env/mbcs.h"
#include "env/notes.h"
#include "env/system.h"

namespace Logger {

std::string LogFile;

namespace {
// Text mode: the host's line end is written for every "\n" of the launcher's own lines.
std::FILE* OpenAppend() { return std::fopen(LogFile.c_str(), "a"); }
// Binary: the child's output is kept as it came, line ends included.
std::FILE* OpenAppendBytes() { return std::fopen(LogFile.c_str(), "ab"); }

// The log file itself: every header, entry and raw text by its own open-append-close.
class FileSink : public Sink {
 public:
  bool Header(const std::string& name, const std::string& folder) override {
    std::string header = TimeLine(Host::LocalTime());
    std::FILE* f = OpenAppend();
    if (!f) return false;
    header += name + " started.... \n";
    header += "path= " + folder + "\n";
    header += "logfile= " + LogFile + "\n";
    std::fwrite(header.data(), 1, header.size(), f);
    return std::fclose(f) == 0;
  }

  bool Line(const std::string& level, const std::string& scope, const std::string& value) override {
    std::string line = TimeLine(Host::LocalTime());
    std::FILE* f = OpenAppend();
    if (!f) return false;
    line += level + " " + scope + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    return std::fclose(f) == 0;
  }

  bool Raw(const char* data, std::size_t size) override {
    std::FILE* f = OpenAppendBytes();
    if (!f) return false;
    std::fwrite(data, 1, size, f);
    return std::fclose(f) == 0;
  }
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
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %d\n", kDays[(tm.tm_wday % 7 + 7) % 7],
                kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return buf;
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

RawAppender::RawAppender() {
  if (!LogFile.empty() && !CurrentSink()) {
    file_ = OpenAppendBytes();
    if (file_) {
      std::setvbuf(file_, nullptr, _IONBF, 0);
      WrittenFlag() = true;  // opened for appending: the file is there
    }
  }
}

RawAppender::~RawAppender() {
  if (file_) std::fclose(file_);
}

void RawAppender::Append(const char* data, std::size_t size) {
  if (LogFile.empty()) return;
  if (!file_) {
    // The file could not be held open (or another sink is in use): one cycle per block.
    AppendBytes(data, size);
    return;
  }
  std::fwrite(data, 1, size, file_);
}

}  // namespace Logger
