// A small child program for the tests: prints its argument vector and working directory,
// then exits with the code named by CHILD_EXIT. Behaviour is chosen by environment
// variables, so any command line can be passed through untouched:
//   CHILD_EXIT=N        exit code (default 0; decimal, or hexadecimal with 0x)
//   CHILD_SLEEP_MS=N    wait before exiting
//   CHILD_TOUCH=path    create this file once started (after the wait)
//   CHILD_QUIET=1       print neither arguments nor working directory
//   CHILD_ARGV0=1       also print "program=" (own file name) and arg[0]
//   CHILD_WRITE=items   raw writes, in order, of items separated by "|": "o" or "e"
//                       (standard output or error) then the text, with the escapes
//                       \n \r \t \0 \\ \| \xHH
//   CHILD_BYTES=N       write N bytes of a fixed pattern to standard output
//   CHILD_GRANDCHILD=N  start a grandchild that holds standard output, writes
//                       "grandchild\n" after N ms and exits; this child does not wait
//   CHILD_STATE=path    write what the child inherited to this file: open descriptors,
//                       ignored and blocked signals, session, standard input (POSIX);
//                       whether standard input is empty (Windows)
//   CHILD_SIGNAL=N      (POSIX) end by signal N instead of exiting
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "pattern.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

void Sleep(const char* ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms))); }

// Writes bytes unbuffered and untranslated: stream 1 standard output, 2 standard error.
void RawWrite(int stream, const char* data, std::size_t size) {
#ifdef _WIN32
  HANDLE h = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(h, data, static_cast<DWORD>(size), &done, nullptr)) return;
    data += done;
    size -= done;
  }
#else
  while (size > 0) {
    ssize_t done = write(stream, data, size);
    if (done < 0) return;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
#endif
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x':
        out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
        break;
      default: out += c;  // \\ and \|
    }
  }
  return out;
}

void WriteItems(const std::string& items) {
  std::size_t start = 0;
  while (start <= items.size()) {
    std::size_t end = start;
    while (end < items.size() && items[end] != '|') end += (items[end] == '\\') ? 2 : 1;
    if (end > items.size()) end = items.size();
    std::string item = items.substr(start, end - start);
    if (!item.empty()) {
      std::string text = Unescape(item.substr(1));
      RawWrite(item[0] == 'e' ? 2 : 1, text.data(), text.size());
    }
    start = end + 1;
  }
}

// CHILD_BYTES: the pattern, repeated and cut to the size asked for.
void WritePattern(long long total) {
  const std::string block = PatternBlock();
  while (total > 0) {
    std::size_t n =
        total < static_cast<long long>(block.size()) ? static_cast<std::size_t>(total) : block.size();
    RawWrite(1, block.data(), n);
    total -= static_cast<long long>(n);
  }
}

std::string OwnFileName(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  char buf[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string path = buf;
  return path.substr(path.find_last_of("\\/") + 1);
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(argv0);
  return path.substr(path.find_last_of('/') + 1);
#endif
}

void StartGrandchild(const char* ms) {
#ifdef _WIN32
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA("CHILD_AS_GRANDCHILD", ms);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi;
  std::string cmd = std::string("\"") + self + "\"";
  if (CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  SetEnvironmentVariableA("CHILD_AS_GRANDCHILD", nullptr);
#else
  if (fork() == 0) {
    Sleep(ms);
    RawWrite(1, "grandchild\n", 11);
    _exit(0);
  }
#endif
}

void WriteState(const char* path) {
  std::string report;
#ifdef _WIN32
  report += std::string("stdin=") + (GetStdHandle(STD_INPUT_HANDLE) == nullptr ? "none" : "handle") + "\n";
#else
  std::string fds, ignored, blocked;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) fds += (fds.empty() ? "" : ",") + std::to_string(fd);
  }
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) ignored += std::to_string(sig) + " ";
    if (sigismember(&mask, sig) == 1) blocked += std::to_string(sig) + " ";
  }
  char target[4096];
  ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
  report += "fds=" + fds + "\nignored=" + ignored + "\nblocked=" + blocked + "\n";
  report += "sid=" + std::to_string(getsid(0)) + "\n";
  report +=
      "stdin=" + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("none")) + "\n";
#endif
  std::string tmp = std::string(path) + ".part";
  if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* ms = Env("CHILD_AS_GRANDCHILD")) {
    Sleep(ms);
    RawWrite(1, "grandchild\n", 11);
    return 0;
  }
  if (const char* path = Env("CHILD_STATE")) WriteState(path);
  if (!Env("CHILD_QUIET")) {
    if (Env("CHILD_ARGV0")) {
      std::printf("program=%s\n", OwnFileName(argv[0]).c_str());
      std::printf("arg[0]=%s\n", argv[0]);
    }
    for (int i = 1; i < argc; ++i) std::printf("arg[%d]=%s\n", i, argv[i]);
    std::error_code ec;
    std::printf("cwd=%s\n", std::filesystem::current_path(ec).string().c_str());
    std::fflush(stdout);
  }
  if (const char* items = Env("CHILD_WRITE")) WriteItems(items);
  if (const char* bytes = Env("CHILD_BYTES")) WritePattern(std::atoll(bytes));
  if (const char* ms = Env("CHILD_GRANDCHILD")) StartGrandchild(ms);
  if (const char* ms = Env("CHILD_SLEEP_MS")) Sleep(ms);
  if (const char* touch = Env("CHILD_TOUCH")) {
    if (std::FILE* f = std::fopen(touch, "w")) std::fclose(f);
  }
#ifndef _WIN32
  if (const char* sig = Env("CHILD_SIGNAL")) {
    raise(std::atoi(sig));
  }
#endif
  const char* code = Env("CHILD_EXIT");
  return code ? static_cast<int>(std::strtoll(code, nullptr, 0)) : 0;
}
