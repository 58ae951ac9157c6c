// The guard's part of the host behind the system seam (env/system_host.h): the named
// mutexes and the messages shown to the user.
#pragma once

#include "env/system.h"
#include "guard/message_display.h"
#include "guard/named_mutex.h"

template <class Base>
class GuardHostEffects : public Base {
 public:
  NamedMutex::Handle* CreateMutex(const std::string& name, bool initialOwner, unsigned* status) override {
    return NamedMutex::Create(name, initialOwner, status);
  }
  void CloseMutex(NamedMutex::Handle* handle) override { NamedMutex::Close(handle); }
  void ShowMessage(const std::string& text) override { Messages::Show(text); }
};

template <class Base>
class GuardHostReads : public Base {
 public:
  unsigned LookMutex(const std::string& name) override { return NamedMutex::Look(name); }
  bool DisplayVisible() override { return Messages::Visible(); }
};
