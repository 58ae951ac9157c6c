// A Windows caller of the launcher for the end-to-end tests, doing what a deployment
// tool or a console user does to it:
//   win_driver job breakaway|nobreakaway PROGRAM [ARGS...]
//       runs PROGRAM inside a job that kills its processes when the job closes (and
//       lets them leave it, or not), waits for it, closes the job and exits with its code
//   win_driver break READYFILE PROGRAM [ARGS...]
//       starts PROGRAM in a process group of its own, waits for READYFILE, sends that
//       group CTRL_BREAK_EVENT and prints "GenerateConsoleCtrlEvent=OK" or "=ERROR n"; then
//       waits for PROGRAM and exits with its code
//   win_driver squat PROGRAM [ARGS...]
//       starts PROGRAM suspended, first makes the named pipes a launcher of that process id
//       once named its output pipes by (\\.\pipe\launcher-output-<pid>-1 to -4), as
//       another user could, then lets it run, waits for it and exits with its code
//   win_driver session READYFILE logoff|shutdown PROGRAM [ARGS...]
//       starts PROGRAM, waits for READYFILE, then does to PROGRAM's hidden window what
//       Windows does at a log-off or shut-down: sends it WM_QUERYENDSESSION (printing
//       "WM_QUERYENDSESSION=<answer>") and WM_ENDSESSION (printing "WM_ENDSESSION=sent"),
//       or prints "window=none" when PROGRAM has none; then waits for PROGRAM and exits
//       with its code
// Exit code 200 + n when the driver itself fails.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string CommandLine(int first, int argc, char** argv) {
  std::string cmd;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (!cmd.empty()) cmd += ' ';
    cmd += arg.find_first_of(" \t") == std::string::npos && !arg.empty() ? arg : "\"" + arg + "\"";
  }
  return cmd;
}

bool Start(std::string cmd, DWORD flags, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, pi) != 0;
}

int WaitAndExit(PROCESS_INFORMATION& pi) {
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

int InJob(bool breakaway, const std::string& cmd) {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  std::memset(&limits, 0, sizeof limits);
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (breakaway ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0);
  if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return 201;
  PROCESS_INFORMATION pi;
  if (!Start(cmd, CREATE_SUSPENDED, &pi)) return 202;
  if (!AssignProcessToJobObject(job, pi.hProcess)) return 203;
  ResumeThread(pi.hThread);
  int code = WaitAndExit(pi);
  CloseHandle(job);  // ends whatever is still in the job
  return code;
}

int Break(const std::string& ready, const std::string& cmd) {
  PROCESS_INFORMATION pi;
  if (!Start(cmd, CREATE_NEW_PROCESS_GROUP, &pi)) return 202;
  for (int i = 0; i < 600 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId)) {
    std::printf("GenerateConsoleCtrlEvent=OK\n");
  } else {
    std::printf("GenerateConsoleCtrlEvent=ERROR %lu\n", GetLastError());
  }
  std::fflush(stdout);
  return WaitAndExit(pi);
}

int Squat(const std::string& cmd) {
  PROCESS_INFORMATION pi;
  if (!Start(cmd, CREATE_SUSPENDED, &pi)) return 202;
  HANDLE pipes[4];
  for (int n = 1; n <= 4; ++n) {
    const std::string name =
        "\\\\.\\pipe\\launcher-output-" + std::to_string(pi.dwProcessId) + "-" + std::to_string(n);
    pipes[n - 1] =
        CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    if (pipes[n - 1] == INVALID_HANDLE_VALUE) {
      TerminateProcess(pi.hProcess, 1);
      return 203;
    }
  }
  ResumeThread(pi.hThread);
  const int code = WaitAndExit(pi);
  for (HANDLE pipe : pipes) CloseHandle(pipe);
  return code;
}

struct WindowSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK ProgramWindow(HWND window, LPARAM param) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process) return TRUE;
  search->found = window;
  return FALSE;
}

int Session(const std::string& ready, bool logoff, const std::string& cmd) {
  PROCESS_INFORMATION pi;
  if (!Start(cmd, 0, &pi)) return 202;
  for (int i = 0; i < 600 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  // The top-level windows of the program, as the system walks them at the session's end.
  WindowSearch search = {pi.dwProcessId, nullptr};
  for (int i = 0; i < 100 && search.found == nullptr; ++i) {
    EnumWindows(ProgramWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(50);
  }
  if (search.found == nullptr) {
    std::printf("window=none\n");
  } else {
    const LPARAM flags = logoff ? ENDSESSION_LOGOFF : 0;
    const LRESULT answer = SendMessageA(search.found, WM_QUERYENDSESSION, 0, flags);
    std::printf("WM_QUERYENDSESSION=%ld\n", static_cast<long>(answer));
    std::fflush(stdout);
    SendMessageA(search.found, WM_ENDSESSION, TRUE, flags);
    std::printf("WM_ENDSESSION=sent\n");
  }
  std::fflush(stdout);
  return WaitAndExit(pi);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "job") == 0) {
    return InJob(std::strcmp(argv[2], "breakaway") == 0, CommandLine(3, argc, argv));
  }
  if (argc > 3 && std::strcmp(argv[1], "break") == 0) return Break(argv[2], CommandLine(3, argc, argv));
  if (argc > 2 && std::strcmp(argv[1], "squat") == 0) return Squat(CommandLine(2, argc, argv));
  if (argc > 4 && std::strcmp(argv[1], "session") == 0) {
    return Session(argv[2], std::strcmp(argv[3], "logoff") == 0, CommandLine(4, argc, argv));
  }
  std::fprintf(stderr,
               "usage: win_driver job breakaway|nobreakaway PROGRAM [ARGS...]\n"
               "       win_driver break READYFILE PROGRAM [ARGS...]\n"
               "       win_driver squat PROGRAM [ARGS...]\n"
               "       win_driver session READYFILE logoff|shutdown PROGRAM [ARGS...]\n");
  return 200;
}
