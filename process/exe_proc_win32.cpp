// The runner on Windows: the system splits the command line and starts the child.
#include "process/exe_proc.h"

#include <windows.h>

#include <cstring>

#include "log/logger.h"
#include "process/capture.h"
#include "process/wow64_redirection.h"

namespace ExeProc {

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// A start-up record that always sets the show-window state.
STARTUPINFOA StartupRecord(WORD show) {
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  return si;
}

bool Create(std::string& commandLine, BOOL inherit, STARTUPINFOA* si, PROCESS_INFORMATION* pi) {
  std::memset(pi, 0, sizeof *pi);
  return Wow64Redirection::AroundChildCreation([&] {
    return CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, inherit, 0, nullptr, nullptr, si, pi) != 0;
  });
}

// The standard output for the console copy; null when there is none (logged).
HANDLE ConsoleOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE) {
    Logger::Error("ExeProc::ExeandDisplay::GetStdHandle::INVALID_HANDLE_VALUE", LastError());
    return nullptr;
  }
  if (out == nullptr) {
    Logger::Error("ExeProc::ExeandDisplay::GetStdHandle::NULL", LastError());
    return nullptr;
  }
  return out;
}

long long ReadSome(HANDLE pipe, char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(pipe, buffer, static_cast<DWORD>(size), &got, nullptr)) return -1;
  return got;
}

int WriteAll(HANDLE out, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(out, data, static_cast<DWORD>(size), &done, nullptr)) return LastError();
    data += done;
    size -= done;
  }
  return 0;
}

DWORD WINAPI Worker(LPVOID commandLine) {
  return static_cast<DWORD>(ThreadProc(*static_cast<std::string*>(commandLine)));
}

}  // namespace

void PrepareLauncher() {}  // a console that went away already shows as a failed write

int ExeandDisplay(int launcherMode, unsigned char show, std::string commandLine) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    Logger::Error("ExeProc::ExeandDisplay::CreatePipe", LastError());
    return -1;
  }
  if (!SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
    Logger::Error("ExeProc::ExeandDisplay::SetHandleInformation", LastError());
  }
  STARTUPINFOA si = StartupRecord(show == 1 ? SW_SHOW : SW_HIDE);
  si.dwFlags |= STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi;
  if (!Create(commandLine, TRUE, &si, &pi)) {
    Logger::Error("ExeProc::ExeandDisplay", LastError());
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return -1;
  }
  // Only the child's copies of the write end remain: the pipe ends once they close.
  if (!CloseHandle(writeEnd)) {
    Logger::Error("ExeProc::ReadFromPipe", std::string("Closing handle failed"));
  } else {
    CaptureStreams streams;
    streams.read = [&](char* buffer, std::size_t size) { return ReadSome(readEnd, buffer, size); };
    // The handle is the process's own, lent by GetStdHandle: it stays open.
    if (HANDLE out = ConsoleOutput()) {
      streams.writeConsole = [out](const char* data, std::size_t size) { return WriteAll(out, data, size); };
    }
    ReadFromPipe(launcherMode, streams);
  }
  // Closed before the wait in every case, so a child that fills the pipe cannot hang.
  CloseHandle(readEnd);
  DWORD code = 0;
  int result = -1;
  if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_FAILED) {
    Logger::Error("ExeProc::ExeandDisplay::WaitForSingleObject", LastError());
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
    result = static_cast<int>(code);
    Logger::Info("ExeProc::ExeandDisplay::GetExitCodeProcess", static_cast<long>(result));
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

int ExeandWait(std::string commandLine) {
  STARTUPINFOA si = StartupRecord(SW_HIDE);
  PROCESS_INFORMATION pi;
  if (!Create(commandLine, FALSE, &si, &pi)) {
    Logger::Error("ExeProc::ExeandWait::CreateProcess", LastError());
    return -1;
  }
  if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_FAILED) {
    int error = LastError();
    Logger::Error("ExeProc::ExeandWait::WaitForSingleObject::cmd", commandLine);
    Logger::Error("ExeProc::ExeandWait::WaitForSingleObject", error);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Logger::Info("ExeProc::ExeandWait::GetExitCodeProcess", static_cast<long>(static_cast<int>(code)));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

int execute(std::string commandLine) {
  // The worker's copy lives in this frame until the wait below is over.
  HANDLE worker = CreateThread(nullptr, 0, Worker, &commandLine, 0, nullptr);
  if (worker == nullptr) {
    Logger::Error("ExeProc::execute::CreateThread", LastError());
    ExitProcess(static_cast<UINT>(-1));
  }
  if (WaitForMultipleObjects(1, &worker, TRUE, INFINITE) == WAIT_FAILED) {
    Logger::Error("ExeProc::execute::WaitForMultipleObjects", LastError());
    return -1;
  }
  CloseHandle(worker);
  return 0;
}

int ThreadProc(std::string commandLine) {
  STARTUPINFOA si = StartupRecord(SW_HIDE);
  PROCESS_INFORMATION pi;
  if (!Create(commandLine, FALSE, &si, &pi)) {
    Logger::Error("ExeProc::ThreadProc::CreateProcess", LastError());
    return -1;
  }
  // Not waited for: the child goes on after the launcher has ended.
  return 0;
}

}  // namespace ExeProc
