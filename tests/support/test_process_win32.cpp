/*
 * Runs a child through CreateProcessA with anonymous pipes as its standard input and output, and
 * our own standard error. Start stores the process handle and our pipe ends in Impl; the read
 * calls consume the output, and Wait collects the exit code and releases the process handle. A
 * child that reads to the end of its input needs CloseInput before Wait, which has no time limit.
 */
#include <windows.h>

#include "env/env_calls.h"
#include "env/host_env.h"
#include "tests/support/test_process.h"

namespace test_process {

struct Child::Impl {
  HANDLE process = nullptr;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  int status = 0;
};

Child::Child() : impl_(new Impl) {}

Child::~Child() {
  if (impl_->process) Kill();
  CloseInput();
  if (impl_->output) CloseHandle(impl_->output);
}

namespace {
// Arguments holding a blank are quoted; the tests pass none holding a double quote.
std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    // An empty argument is quoted as well, or it would vanish from the line: {"a b", "", "c"}
    // becomes "a b" "" c.
    line += (a.empty() || a.find_first_of(" \t") != std::string::npos) ? "\"" + a + "\"" : a;
  }
  return line;
}
}  // namespace

bool Child::Start(const std::vector<std::string>& argv, const std::string& cwd) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead, &inWrite, &sa, 0)) return false;
  if (!CreatePipe(&outRead, &outWrite, &sa, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return false;
  }
  // Both pipes were created inheritable, so our two ends are taken out again. If the child
  // inherited inWrite, closing ours would not end its input.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::string line = CommandLine(argv);
  BOOL ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                           cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  CloseHandle(inRead);
  // Once our copy is gone, the child's exit breaks the pipe and ReadFile fails, which ends the
  // read loops.
  CloseHandle(outWrite);
  impl_->input = inWrite;
  impl_->output = outRead;
  if (!ok) return false;
  // The thread handle is never used; the process handle stays open for Wait and Kill.
  CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  return true;
}

std::string Child::ReadLine() {
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(impl_->output, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    // Carriage returns are dropped wherever they stand in the line; ReadAll keeps them.
    if (c != '\r') line += c;
  }
  return line;
}

std::string Child::ReadAll() {
  std::string all;
  char buf[512];
  DWORD n = 0;
  while (ReadFile(impl_->output, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
  return all;
}

void Child::CloseInput() {
  if (impl_->input) CloseHandle(impl_->input);
  impl_->input = nullptr;
}

int Child::Wait() {
  if (impl_->process) {
    WaitForSingleObject(impl_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(impl_->process, &code);
    CloseHandle(impl_->process);
    // A null handle marks the child as collected, so later calls to Wait return the stored status.
    impl_->process = nullptr;
    impl_->status = static_cast<int>(code);
  }
  return impl_->status;
}

void Child::Kill() {
  // 137 matches what the POSIX build reports for a killed child (128 + 9).
  if (impl_->process) TerminateProcess(impl_->process, 137);
  Wait();
}

std::string BesideTests(const std::string& name) {
  std::string self;
  Host::ResolveModulePath(nullptr, &self);
  return EnvCalls::FolderOf(self) + "\\" + name + ".exe";
}

}  // namespace test_process
