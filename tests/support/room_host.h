// The host behind the system seam for the unit tests of one room: the real parts of that
// room and the rooms below it (env/system_host.h and the layers of the rooms), every
// method of a room above it a test failure. The room's test program defines the host with
// LAUNCHER_ROOM_HOST, naming the layers it has:
//   LAUNCHER_ROOM_HOST(GuardHostEffects<UnboundEffects>, GuardHostReads<ConfigHostReads<UnboundReads>>)
#pragma once

#include <gtest/gtest.h>

#include "env/system_host.h"

namespace room_host {

inline void Above(const char* method) {
  ADD_FAILURE() << "the host's " << method << " belongs to a room above the one under test";
}

}  // namespace room_host

class UnboundEffects : public EnvHostEffects {
 public:
  bool SetCurrentDir(const std::string&, SystemReason*) override { return room_host::Above("SetCurrentDir"), false; }
  NamedMutex::Handle* CreateMutex(const std::string&, bool, unsigned*) override {
    return room_host::Above("CreateMutex"), nullptr;
  }
  void CloseMutex(NamedMutex::Handle*) override { room_host::Above("CloseMutex"); }
  void ShowMessage(const std::string&) override { room_host::Above("ShowMessage"); }
  int RunCaptured(int, unsigned char, const std::string&, ChildFailure*) override {
    return room_host::Above("RunCaptured"), -1;
  }
  int RunPlain(const std::string&, ChildFailure*) override { return room_host::Above("RunPlain"), -1; }
  int RunDetached(const std::string&, ChildFailure*) override { return room_host::Above("RunDetached"), -1; }
  WriteNewResult WriteNew(const std::string&, const std::string&, int*) override {
    return room_host::Above("WriteNew"), WriteNewResult::kOpenFailed;
  }
};

class UnboundReads : public EnvHostReads {
 public:
  unsigned LookMutex(const std::string&) override { return room_host::Above("LookMutex"), 0; }
  bool FindCleanDir(const std::string&, std::string*) override { return room_host::Above("FindCleanDir"), false; }
  bool ToOem(const std::string&, std::string*) override { return room_host::Above("ToOem"), false; }
  bool ShortPath(const std::string&, std::string*) override { return room_host::Above("ShortPath"), false; }
  std::size_t ReadProfile(const std::string&, const std::string*, char*, std::size_t, const std::string&) override {
    return room_host::Above("ReadProfile"), 0;
  }
  bool DisplayVisible() override { return room_host::Above("DisplayVisible"), false; }
  bool Rand(std::uint64_t*) override { return room_host::Above("Rand"), false; }
  bool IsLink(const std::string&) override { return room_host::Above("IsLink"), false; }
};

#define LAUNCHER_ROOM_HOST(EFFECTS, READS)                \
  namespace {                                             \
  class RoomEffects final : public EFFECTS {};            \
  class RoomReads final : public READS {};                \
  }                                                       \
  SystemEffects& HostEffects() {                          \
    static RoomEffects effects;                           \
    return effects;                                       \
  }                                                       \
  SystemReads& HostReads() {                              \
    static RoomReads reads;                               \
    return reads;                                         \
  }
