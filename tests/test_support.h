// Small helpers shared by the tests of every folder.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary root, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative name using the host's separator.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Sets (or unsets, for a null value) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Points Logger::LogFile at a file in a temporary folder for the scope (log_support.cpp:
// for the tests of the log and the rooms above it).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::string& file() const { return file_; }
  std::string Text() const;  // bytes of the file, line ends as stored
  // The "LEVEL scope=value" lines, time lines and host line ends left out.
  std::vector<std::string> Entries() const;

 private:
  TempDir dir_;
  std::string file_;
  std::string saved_;
};

// Lets go of what the test program holds open in a folder, before a TempDir removes it: the
// run's log (log_support.cpp), or nothing below the log's room (support/no_log.cpp).
void LetGoOfFolders();

void SetEnv(const std::string& name, const char* value);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The host's text line end as a log file stores it.
const char* HostLineEnd();

}  // namespace testing_support
