/*
 * Gives tests temporary folders, environment changes and log redirection that are undone when the
 * owning object leaves scope, plus plain file helpers. LogCapture builds on TempDir: it points the
 * global Logger::LogFile into its own folder, reads the entries back with ReadFile, and restores
 * the old path before the folder is removed. The environment and the log path are shared by the
 * whole process, so nested scopes must end in reverse order.
 */
#include "tests/test_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "env/host_env.h"
#include "log/logger.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // Fixed at first use: tests change TMP and TEMP, which the library's look-up reads.
  static const fs::path root = fs::temp_directory_path();
  for (;;) {
    fs::path p = root / ("lt_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    std::error_code ec;
    // create_directory returns false for a name already taken, so the loop draws another and never
    // shares an existing folder.
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      if (!path_.empty() && (path_.back() == '/' || path_.back() == '\\')) path_.pop_back();
      return;
    }
  }
}

TempDir::~TempDir() {
  // The run's log is held open: let go first, as it may lie inside (Windows removes no
  // folder while a file in it is open); the next entry opens it again.
  Logger::Close();
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return path_ + Host::kSep + name; }

void SetEnv(const std::string& name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so null and "" act alike; on POSIX "" leaves
  // it set but empty.
  _putenv_s(name.c_str(), value ? value : "");
#else
  if (value) setenv(name.c_str(), value, 1); else unsetenv(name.c_str());
#endif
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* v = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = v;
  }
  SetEnv(name_, value);
}

// had_ tells a variable that was empty from one that was unset, which old_ alone could not.
ScopedEnv::~ScopedEnv() { SetEnv(name_, had_ ? old_.c_str() : nullptr); }

// Members initialise in declaration order: dir_ must exist before file_ is built from it.
LogCapture::LogCapture() : file_(dir_ / "test.log"), saved_(Logger::LogFile) { Logger::LogFile = file_; }

LogCapture::~LogCapture() {
  Logger::Close();
  Logger::LogFile = saved_;
}

std::string LogCapture::Text() const { return ReadFile(file_); }

std::vector<std::string> LogCapture::Entries() const {
  std::vector<std::string> out;
  std::istringstream in(Text());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind with position 0 matches only at the start, so "x INFO: " is skipped.
    if (line.rfind("INFO: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) {
      out.push_back(line);
    }
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps "\r\n" as stored; a file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

const char* HostLineEnd() { return Host::kSep == '\\' ? "\r\n" : "\n"; }

}  // namespace testing_support
