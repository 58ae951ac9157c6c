// The launcher's log: one plain-text file, every entry written by its own
// open-append-close so the file is complete on disk at every moment.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace Logger {

// Full path of the log file; empty means logging is off. Set once by the option parse.
extern std::string LogFile;

void Open(std::string name);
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
void WriteLine(const std::string& level, const std::string& scope, const std::string& value);

// Where the header, the entries and the raw text go once LogFile names a log: the file
// itself, unless a check of a kit (kitcheck) records them instead of writing them.
// Each answers whether what it was given reached the log file.
class Sink {
 public:
  virtual ~Sink() = default;
  // The start header; its folder has been made (or was there).
  virtual bool Header(const std::string& name, const std::string& folder) = 0;
  virtual bool Line(const std::string& level, const std::string& scope, const std::string& value) = 0;
  virtual bool Raw(const char* data, std::size_t size) = 0;
};
// Puts a sink in place of the file; null puts the file back. Returns the sink in use
// before, null for the file.
Sink* UseSink(Sink* sink);

// "Tue Mar 05 14:07:09 2024\n", English names whatever the locale.
std::string TimeLine(const std::tm& tm);

// Holds the log file open for a run of raw appends (the child's output), each append
// reaching the file before it returns. Entries written meanwhile go through their own
// open-append-close as usual.
class RawAppender {
 public:
  RawAppender();
  ~RawAppender();
  RawAppender(const RawAppender&) = delete;
  RawAppender& operator=(const RawAppender&) = delete;
  void Append(const char* data, std::size_t size);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace Logger
