#include "process/output_pipe.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "env/host_env.h"
#endif

namespace ExeProc {
namespace {

TEST(OutputPipe, NameCarriesAllSixtyFourRandomBits) {
  EXPECT_EQ(OutputPipeName(1234, 0x00ff00000000abcdull), "\\\\.\\pipe\\launcher-output-1234-00ff00000000abcd");
  EXPECT_NE(OutputPipeName(1234, 1), OutputPipeName(1234, 2));
}

TEST(OutputPipe, OnlyANameTakenFirstIsDrawnAgain) {
  struct Case {
    int error;
    bool taken;
  } cases[] = {
      {5, true},     // ERROR_ACCESS_DENIED: FILE_FLAG_FIRST_PIPE_INSTANCE, or the squatter's list
      {231, true},   // ERROR_PIPE_BUSY: its one instance taken
      {2, false},    // anything else ends the try: no pipe, no run
      {87, false},
      {0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(OutputPipeNameTaken(c.error), c.taken);
  }
}

#ifdef _WIN32

// The SDDL of a handle's access list, read back from the object itself.
std::string DaclOf(HANDLE handle) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  const DWORD rc =
      GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return "GetSecurityInfo failed: " + std::to_string(rc);
  char* text = nullptr;
  std::string sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(sd);
  return sddl;
}

// Draws that give the bits listed, in turn.
struct Draws {
  std::vector<std::uint64_t> bits;
  std::size_t next = 0;
  int operator()(std::uint64_t* out) {
    if (next >= bits.size()) {
      ADD_FAILURE() << "more draws than put in";
      return 1;
    }
    *out = bits[next++];
    return 0;
  }
};

void Close(const PipeEnds& ends) {
  CloseHandle(reinterpret_cast<HANDLE>(ends.read));
  CloseHandle(reinterpret_cast<HANDLE>(ends.write));
}

// The pipe's access list is the launcher's account's alone: the default one would let
// Everyone read it and connect before the child's end is opened.
TEST(OutputPipe, AccessListIsTheAccountsAlone) {
  PipeEnds ends;
  std::string name;
  Draws draws{{0x1234abcd5678ef01ull}};
  ASSERT_TRUE(MakeOutputPipe(std::ref(draws), &ends, &name)) << GetLastError();
  EXPECT_EQ(name, OutputPipeName(GetCurrentProcessId(), 0x1234abcd5678ef01ull));
  const std::string sid = Host::AccountSid();
  ASSERT_FALSE(sid.empty());
  EXPECT_EQ(DaclOf(reinterpret_cast<HANDLE>(ends.read)), Host::PrivateFileSddl(sid));
  // The write end is inheritable (the child's), the read end not.
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(ends.write), &flags));
  EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(ends.read), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  // One instance, connected: nobody else can open it now.
  HANDLE other = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  Close(ends);
}

// Someone who made the pipe's name first (any user, any session: the names are
// machine-wide) is passed over: the run gets a pipe under another name.
TEST(OutputPipe, ANameTakenFirstIsPassedOver) {
  const std::uint64_t squatted = 0x5151515151515151ull, mine = 0x0123456789abcdefull;
  const std::string squatName = OutputPipeName(GetCurrentProcessId(), squatted);
  for (bool firstInstanceOnly : {false, true}) {
    SCOPED_TRACE(firstInstanceOnly ? "squatter's pipe of one instance" : "squatter's pipe of many instances");
    HANDLE squatter = CreateNamedPipeA(squatName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                       firstInstanceOnly ? 1 : PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();
    PipeEnds ends;
    std::string name;
    Draws draws{{squatted, mine}};
    ASSERT_TRUE(MakeOutputPipe(std::ref(draws), &ends, &name)) << GetLastError();
    EXPECT_EQ(name, OutputPipeName(GetCurrentProcessId(), mine));
    EXPECT_EQ(draws.next, 2u);
    // The launcher's ends are its own pipe's: what the child writes reaches the read end.
    DWORD wrote = 0, got = 0;
    ASSERT_TRUE(WriteFile(reinterpret_cast<HANDLE>(ends.write), "x", 1, &wrote, nullptr));
    OVERLAPPED o = {};
    o.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    char c = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(ends.read), &c, 1, nullptr, &o)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(GetOverlappedResult(reinterpret_cast<HANDLE>(ends.read), &o, &got, TRUE));
    EXPECT_EQ(c, 'x');
    CloseHandle(o.hEvent);
    Close(ends);
    CloseHandle(squatter);
  }
}

TEST(OutputPipe, EveryNameTakenMakesNoPipe) {
  const std::uint64_t squatted = 0x5252525252525252ull;
  HANDLE squatter = CreateNamedPipeA(OutputPipeName(GetCurrentProcessId(), squatted).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();
  PipeEnds ends;
  std::string name;
  Draws draws{std::vector<std::uint64_t>(kOutputPipeNames, squatted)};
  EXPECT_FALSE(MakeOutputPipe(std::ref(draws), &ends, &name));
  EXPECT_TRUE(OutputPipeNameTaken(static_cast<int>(GetLastError()))) << GetLastError();
  EXPECT_EQ(draws.next, static_cast<std::size_t>(kOutputPipeNames)) << "a bounded number of names";
  CloseHandle(squatter);
}

#endif

}  // namespace
}  // namespace ExeProc
