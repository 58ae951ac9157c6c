// The launcher's log: one plain-text file, opened once per run and held open; every
// header, entry and block of the child's output is written whole at the end of the file
// through that one handle, under a lock within the process, so the file is complete on
// disk at every moment and no writer lands on another's bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace Logger {

// Full path of the log file; empty means logging is off. Set once by the option parse.
extern std::string LogFile;
// Whether a link at the log's own path is followed: only where the log lies under the
// account's own profile. Set by the option parse; off until then.
extern bool FollowFinalLink;
// Set by "-nomessage": a log that cannot be opened or written is not told on standard error.
extern bool Quiet;

// An entry's level. Each room names the scopes it logs under in its log_scopes.h.
enum class Level { kInfo, kWarning, kError };
// The level as the log writes it before the scope: "INFO:", "WARNING:", "ERROR:".
const char* LevelText(Level level);

// Makes the log's folder and writes the start header. From here on, the first time the
// log cannot be opened or written is told once on standard error, with the file and the
// system's reason (unless Quiet); the run goes on either way.
void Open(std::string name);
// Lets go of the file (tests, before a log's folder is removed); the next write opens it
// again.
void Close();
void Info(std::string scope, std::string value);
void Info(std::string scope, int value);
void Info(std::string scope, long value);
void Warning(std::string scope, std::string value);
void Error(std::string scope, std::string value);
void Error(std::string scope, int value);
// The raw appends keep the bytes as they are, line ends included; entries and the
// header are written with the host's line end.
void AppendRaw(std::string text);
// Appends bytes verbatim, NUL bytes included.
void AppendBytes(const char* data, std::size_t size);

// Whether anything of this process has reached LogFile (a stop before the log's folder
// is made may leave no file). ForgetWritten starts the count again (a fresh run).
bool Written();
void ForgetWritten();

// The common writer behind the entry operations.
void WriteLine(Level level, const std::string& scope, const std::string& value);

// Where the header, the entries and the raw text go once LogFile names a log: the file
// itself, unless an observer of the run (kitcheck) takes them instead of writing them.
// Each entry comes as the run makes it: its level, its scope (one of the rooms'
// LogScope constants) and its value. Each answers whether what it was given reached the
// log file.
class Sink {
 public:
  virtual ~Sink() = default;
  // The start header; its folder has been made (or was there).
  virtual bool Header(const std::string& name, const std::string& folder) = 0;
  virtual bool Line(Level level, const std::string& scope, const std::string& value) = 0;
  virtual bool Raw(const char* data, std::size_t size) = 0;
};
// Puts a sink in place of the file; null puts the file back. Returns the sink in use
// before, null for the file.
Sink* UseSink(Sink* sink);

// "Tue Mar 05 14:07:09 2024\n", English names whatever the locale.
std::string TimeLine(const std::tm& tm);

// The child's output moved into the log by the host's own means (Linux splice): write
// is called with a descriptor of the log positioned at its end, under the process's lock
// and the file's lock that every writer of the log takes, and returns 0 or the system's
// error code (told once, as for any write). False, nothing called, when the log offers
// no such descriptor (no log, not opened yet, another sink, Windows): the bytes then go
// through AppendBytes.
bool WriteAtEnd(const std::function<int(int fd)>& write);

// The child's output as it is read, block by block: each block reaches the file whole
// before Append returns.
class RawAppender {
 public:
  RawAppender() = default;
  RawAppender(const RawAppender&) = delete;
  RawAppender& operator=(const RawAppender&) = delete;
  void Append(const char* data, std::size_t size);
};

}  // namespace Logger
