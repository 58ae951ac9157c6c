// A small child program for the tests: prints its argument vector and working directory,
// then exits with the code named by CHILD_EXIT. Behaviour is chosen by environment
// variables, so any command line can be passed through untouched:
//   CHILD_EXIT=N        exit code (default 0; decimal, or hexadecimal with 0x)
//   CHILD_SLEEP_MS=N    wait before exiting (with CHILD_TRAP: the longest wait for an event)
//   CHILD_TOUCH=path    create this file once started (after the wait)
//   CHILD_QUIET=1       print neither arguments nor working directory
//   CHILD_ARGV0=1       also print "program=" (own file name) and arg[0]
//   CHILD_REPORT=path   also write the argument and working-directory lines to this file
//                       (a detached child's output reaches no one)
//   CHILD_WRITE=items   raw writes, in order, of items separated by "|": "o" or "e"
//                       (standard output or error) then the text, with the escapes
//                       \n \r \t \0 \\ \| \xHH
//   CHILD_BYTES=N       write N bytes of a fixed pattern to standard output
//   CHILD_GRANDCHILD=N  start a grandchild that holds standard output, writes
//                       "grandchild\n" after N ms and exits; this child does not wait
//   CHILD_GRANDCHILD_HOLD=N  the grandchild holds standard output N ms longer before
//                       it exits
//   CHILD_STATE=path    write what the child inherited to this file: open descriptors,
//                       ignored and blocked signals, session, standard input and
//                       output (POSIX);
//                       whether standard input is empty and a console attached (Windows)
//   CHILD_SIGNAL=N      (POSIX) end by signal N instead of exiting
//   CHILD_READY=path    once started (and trapping, with CHILD_TRAP), write "pid=" and
//                       "parent=" lines (the process ids) to this file
//   CHILD_TRAP=path     trap interrupts and termination: SIGINT, SIGQUIT, SIGTERM, SIGHUP,
//                       SIGUSR1, SIGUSR2 (POSIX) or every console control event (Windows),
//                       each appended by name to this file as it comes. The child waits
//                       (CHILD_SLEEP_MS, else 60 s, at most) for the first, half a second
//                       for any repeat, then writes "trapped NAME\n" and "cleaned up\n"
//                       and exits CHILD_EXIT
//   CHILD_STDIN=1       read standard input to its end, then print "stdin=end N" (N bytes
//                       read) or "stdin=error E" (the system's code of the failed read)
//   CHILD_BACKGROUND=N  start a grandchild the way Java's ProcessBuilder does: standard
//                       handles of its own (the null device), every other inheritable
//                       handle kept; it waits N ms, then creates CHILD_BACKGROUND_TOUCH
#include <cerrno>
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
#include <tlhelp32.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>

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
    if (const char* hold = Env("CHILD_GRANDCHILD_HOLD")) Sleep(hold);
    _exit(0);
  }
#endif
}

void ReadInput() {
  char buffer[512];
  long long total = 0;
  std::string result;
  for (;;) {
#ifdef _WIN32
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr)) {
      const DWORD e = GetLastError();
      result = e == ERROR_BROKEN_PIPE ? "end " + std::to_string(total) : "error " + std::to_string(e);
      break;
    }
#else
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got < 0) {
      result = "error " + std::to_string(errno);
      break;
    }
#endif
    if (got == 0) {
      result = "end " + std::to_string(total);
      break;
    }
    total += got;
  }
  std::printf("stdin=%s\n", result.c_str());
  std::fflush(stdout);
}

void WriteState(const char* path) {
  std::string report;
#ifdef _WIN32
  report += std::string("stdin=") + (GetStdHandle(STD_INPUT_HANDLE) == nullptr ? "none" : "handle") + "\n";
  report += std::string("console=") + (GetConsoleCP() != 0 ? "yes" : "no") + "\n";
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
  char target[4096], outTarget[4096];
  ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
  ssize_t outN = readlink("/proc/self/fd/1", outTarget, sizeof outTarget - 1);
  report += "fds=" + fds + "\nignored=" + ignored + "\nblocked=" + blocked + "\n";
  report += "sid=" + std::to_string(getsid(0)) + "\n";
  report +=
      "stdin=" + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("none")) + "\n";
  report += "stdout=" +
            (outN > 0 ? std::string(outTarget, static_cast<std::size_t>(outN)) : std::string("none")) + "\n";
#endif
  std::error_code ec;
  report += "cwd=" + std::filesystem::current_path(ec).string() + "\n";
  std::string tmp = std::string(path) + ".part";
  if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

// CHILD_REPORT: the lines the child prints, in a file that appears whole.
void WriteReport(const char* path, int argc, char** argv) {
  std::string report;
  for (int i = 1; i < argc; ++i) report += "arg[" + std::to_string(i) + "]=" + argv[i] + "\n";
  std::error_code ec;
  report += "cwd=" + std::filesystem::current_path(ec).string() + "\n";
  std::string tmp = std::string(path) + ".part";
  if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

// ---- Interrupts and termination (CHILD_TRAP) ----

std::atomic<int> gTrapped{0};
const char* gTrapFile = nullptr;
std::atomic<const char*> gFirstTrapped{nullptr};

#ifdef _WIN32
const char* EventName(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT: return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT: return "CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT: return "CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT: return "CTRL_SHUTDOWN_EVENT";
    default: return "OTHER_EVENT";
  }
}

BOOL WINAPI OnControl(DWORD type) {
  const char* name = EventName(type);
  if (std::FILE* f = std::fopen(gTrapFile, "ab")) {
    std::fprintf(f, "%s\n", name);
    std::fclose(f);
  }
  const char* none = nullptr;
  gFirstTrapped.compare_exchange_strong(none, name);
  ++gTrapped;
  return TRUE;
}

void Trap() { SetConsoleCtrlHandler(OnControl, TRUE); }
#else
const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    default: return "OTHER";
  }
}

void OnSignal(int sig) {
  const char* name = SignalName(sig);
  int fd = open(gTrapFile, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd >= 0) {
    (void)!write(fd, name, std::strlen(name));
    (void)!write(fd, "\n", 1);
    close(fd);
  }
  const char* none = nullptr;
  gFirstTrapped.compare_exchange_strong(none, name);
  ++gTrapped;
}

void Trap() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaction(sig, &sa, nullptr);
}
#endif

// Waits for the first trapped event and any repeat of it, then reports it and cleans up.
void AwaitTrapped(const char* limitMs) {
  const int steps = limitMs ? std::atoi(limitMs) / 100 : 600;
  for (int i = 0; i < steps && gTrapped.load() == 0; ++i) Sleep("100");
  if (gTrapped.load() == 0) return;
  Sleep("500");
  std::string lines = std::string("trapped ") + gFirstTrapped.load() + "\ncleaned up\n";
  RawWrite(1, lines.data(), lines.size());
}

void WriteReady(const char* path) {
#ifdef _WIN32
  DWORD self = GetCurrentProcessId(), parent = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snap);
  std::string text = "pid=" + std::to_string(self) + "\nparent=" + std::to_string(parent) + "\n";
#else
  std::string text = "pid=" + std::to_string(getpid()) + "\nparent=" + std::to_string(getppid()) + "\n";
#endif
  std::string tmp = std::string(path) + ".part";
  if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

// CHILD_BACKGROUND: a grandchild that lets go of this child's output but keeps whatever
// else this child could pass on.
void StartBackground(const char* ms) {
#ifdef _WIN32
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA("CHILD_AS_BACKGROUND", ms);
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = null;
  PROCESS_INFORMATION pi;
  std::string cmd = std::string("\"") + self + "\"";
  if (CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(null);
  SetEnvironmentVariableA("CHILD_AS_BACKGROUND", nullptr);
#else
  if (fork() == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    Sleep(ms);
    if (const char* touch = Env("CHILD_BACKGROUND_TOUCH")) {
      if (std::FILE* f = std::fopen(touch, "w")) std::fclose(f);
    }
    _exit(0);
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* ms = Env("CHILD_AS_BACKGROUND")) {
    Sleep(ms);
    if (const char* touch = Env("CHILD_BACKGROUND_TOUCH")) {
      if (std::FILE* f = std::fopen(touch, "w")) std::fclose(f);
    }
    return 0;
  }
  if (const char* ms = Env("CHILD_AS_GRANDCHILD")) {
    Sleep(ms);
    RawWrite(1, "grandchild\n", 11);
    if (const char* hold = Env("CHILD_GRANDCHILD_HOLD")) Sleep(hold);
    return 0;
  }
  if ((gTrapFile = Env("CHILD_TRAP"))) Trap();
  if (const char* path = Env("CHILD_READY")) WriteReady(path);
  if (const char* path = Env("CHILD_STATE")) WriteState(path);
  if (const char* path = Env("CHILD_REPORT")) WriteReport(path, argc, argv);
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
  if (Env("CHILD_STDIN")) ReadInput();
  if (const char* items = Env("CHILD_WRITE")) WriteItems(items);
  if (const char* bytes = Env("CHILD_BYTES")) WritePattern(std::atoll(bytes));
  if (const char* ms = Env("CHILD_GRANDCHILD")) StartGrandchild(ms);
  if (const char* ms = Env("CHILD_BACKGROUND")) StartBackground(ms);
  if (gTrapFile) {
    AwaitTrapped(Env("CHILD_SLEEP_MS"));
  } else if (const char* ms = Env("CHILD_SLEEP_MS")) {
    Sleep(ms);
  }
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
