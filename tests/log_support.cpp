// The helpers of tests/test_support.h that use the log: for the tests of the log's room
// and the rooms above it.
#include <sstream>

#include "log/logger.h"
#include "tests/test_support.h"

namespace testing_support {

// The run's log is held open: closed before a folder goes, as it may lie inside; the next
// entry opens it again.
void LetGoOfFolders() { Logger::Close(); }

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
    if (line.rfind("INFO: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) {
      out.push_back(line);
    }
  }
  return out;
}

}  // namespace testing_support
