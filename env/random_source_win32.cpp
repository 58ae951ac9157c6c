#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstring>

#include "env/random_source.h"

namespace Host {

namespace {

// bcrypt.dll is no KnownDLL: imported, the loader would take it from the program's own
// folder first, before the program's first line. Loaded here by its full path in the
// system folder instead.
struct Bcrypt {
  using GenRandomFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
  using OpenFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
  using CloseFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
  GenRandomFn genRandom = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;

  Bcrypt() {
    wchar_t dir[MAX_PATH] = {0};
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 12) return;
    static const wchar_t kName[] = L"\\bcrypt.dll";
    wchar_t path[MAX_PATH] = {0};
    std::memcpy(path, dir, n * sizeof(wchar_t));
    std::memcpy(path + n, kName, sizeof kName);
    HMODULE dll = LoadLibraryW(path);
    if (!dll) return;
    genRandom = reinterpret_cast<GenRandomFn>(reinterpret_cast<void*>(GetProcAddress(dll, "BCryptGenRandom")));
    open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(dll, "BCryptOpenAlgorithmProvider")));
    close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(dll, "BCryptCloseAlgorithmProvider")));
  }
};

}  // namespace

int RandomBytes(void* bytes, std::size_t size) {
  static const Bcrypt bcrypt;
  PUCHAR out = static_cast<PUCHAR>(bytes);
  const ULONG count = static_cast<ULONG>(size);
  NTSTATUS status = static_cast<NTSTATUS>(0xC0000001L);  // STATUS_UNSUCCESSFUL
  if (bcrypt.genRandom) status = bcrypt.genRandom(nullptr, out, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0 && bcrypt.genRandom && bcrypt.open && bcrypt.close) {
    // Windows Vista knows no preferred generator: the system's RNG provider then.
    BCRYPT_ALG_HANDLE rng = nullptr;
    if (bcrypt.open(&rng, BCRYPT_RNG_ALGORITHM, nullptr, 0) >= 0) {
      status = bcrypt.genRandom(rng, out, count, 0);
      bcrypt.close(rng, 0);
    }
  }
  return status < 0 ? static_cast<int>(status) : 0;
}

}  // namespace Host
