// A child program started by a test, with its standard input and output on pipes.
// One implementation per host (test_process_posix.cpp, test_process_win32.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test_process {

class Child {
 public:
  Child();
  ~Child();  // ends the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // argv[0] is looked up on the search path when it holds no folder; cwd empty keeps ours.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd = std::string());
  // One line of the child's output without its line end; empty at the end of the output.
  std::string ReadLine();
  // The rest of the child's output, up to its end.
  std::string ReadAll();
  // Closes the child's standard input.
  void CloseInput();
  // Waits for the end; the exit code.
  int Wait();
  // Ends the child at once and waits for it.
  void Kill();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A program built beside the test program ("name", or "name.exe" on Windows).
std::string BesideTests(const std::string& name);

}  // namespace test_process
