// Test fixture for the options object: a private temporary folder, data folder and
// launcher path, and the process-wide values of the parse restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/data_control.h"
#include "env/env_calls.h"
#include "log/logger.h"
#include "tests/test_support.h"

// Makes a folder the current directory for the scope.
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirScope() { std::filesystem::current_path(saved_); }
  CurrentDirScope(const CurrentDirScope&) = delete;
  CurrentDirScope& operator=(const CurrentDirScope&) = delete;

 private:
  std::filesystem::path saved_;
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLog_ = Logger::LogFile;
    savedModule_ = EnvCalls::ModulePath();
    Logger::LogFile.clear();
    NoMessage = false;
    temp_ = dir_ / "tmp";
    for (const char* name : {"TMP", "TEMP"}) env_.push_back(std::make_unique<testing_support::ScopedEnv>(name, temp_.c_str()));
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("XDG_DATA_HOME", (dir_ / "data").c_str()));
    env_.push_back(std::make_unique<testing_support::ScopedEnv>("USERPROFILE", dir_.path().c_str()));
    EnvCalls::SetModulePath(dir_ / "setup_console.exe");
  }

  void TearDown() override {
    Logger::LogFile = savedLog_;
    EnvCalls::SetModulePath(savedModule_);
    NoMessage = false;
  }

  // A file in the fixture's folder; returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    testing_support::WriteFile(path, text);
    return path;
  }

  testing_support::TempDir dir_;
  std::string temp_;

 private:
  std::vector<std::unique_ptr<testing_support::ScopedEnv>> env_;
  std::string savedLog_;
  std::string savedModule_;
};
