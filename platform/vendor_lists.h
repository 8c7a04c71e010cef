// Owners of the lists and records a client library hands out: each goes back to the free
// function of the library it came from, and only there.
#pragma once

#include <cstdint>

#include "platform/client_library.h"
#include "platform/scoped_generic.h"

namespace tarvex {

// A pointer that `Client` handed out, given back through its bound entry `Free`.
template <typename Client, typename T, auto Free>
struct LibraryPointerTraits {
  using Value = T*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value pointer) { return pointer != nullptr; }
  void Close(Value pointer) const { (void)(client->*Free)(pointer); }
  const Client* client = nullptr;
};

// Multi-strings and buffers of ESEBCLI2.DLL.
using EseListTraits =
    LibraryPointerTraits<EseBackupClient, char16_t, &EseBackupClient::ESEBackupFree>;
using ScopedEseList = ScopedGeneric<EseListTraits>;

using EseRestoreEnvironmentTraits =
    LibraryPointerTraits<EseBackupClient, EseRestoreEnvironment,
                         &EseBackupClient::ESERestoreFreeEnvironment>;
using ScopedEseRestoreEnvironment = ScopedGeneric<EseRestoreEnvironmentTraits>;

// Multi-strings of EDBBCLI.DLL.
using EdbListTraits = LibraryPointerTraits<EdbBackupClient, char16_t, &EdbBackupClient::BackupFree>;
using ScopedEdbList = ScopedGeneric<EdbListTraits>;

// The instance records of HrESEBackupPrepare, given back with their count.
struct EseInstanceListTraits : NullIsInvalid<EseInstanceRecord*> {
  void Close(Value records) const { client->ESEBackupFreeInstanceInfo(count, records); }
  const EseBackupClient* client = nullptr;
  uint32_t count = 0;
};
using ScopedEseInstanceList = ScopedGeneric<EseInstanceListTraits>;

}  // namespace tarvex
