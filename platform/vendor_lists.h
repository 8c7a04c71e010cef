// Owners of the lists and records a client library hands out: each goes back to the free
// function of the library it came from, and only there.
#pragma once

#include <cstdint>

#include "platform/client_library.h"
#include "platform/scoped_generic.h"

namespace tarvex {

// Multi-strings and buffers of ESEBCLI2.DLL, given back with ESEBackupFree.
struct EseListTraits {
  using Value = char16_t*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value list) { return list != nullptr; }
  void Close(Value list) const { client->ESEBackupFree(list); }
  const EseBackupClient* client = nullptr;
};
using ScopedEseList = ScopedGeneric<EseListTraits>;

// The instance records of HrESEBackupPrepare, given back with their count.
struct EseInstanceListTraits {
  using Value = EseInstanceRecord*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value records) { return records != nullptr; }
  void Close(Value records) const { client->ESEBackupFreeInstanceInfo(count, records); }
  const EseBackupClient* client = nullptr;
  uint32_t count = 0;
};
using ScopedEseInstanceList = ScopedGeneric<EseInstanceListTraits>;

// The environment of HrESERestoreGetEnvironment, given back with ESERestoreFreeEnvironment.
struct EseRestoreEnvironmentTraits {
  using Value = EseRestoreEnvironment*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value environment) { return environment != nullptr; }
  void Close(Value environment) const { client->ESERestoreFreeEnvironment(environment); }
  const EseBackupClient* client = nullptr;
};
using ScopedEseRestoreEnvironment = ScopedGeneric<EseRestoreEnvironmentTraits>;

// Multi-strings of EDBBCLI.DLL, given back with BackupFree.
struct EdbListTraits {
  using Value = char16_t*;
  static Value Invalid() { return nullptr; }
  static bool IsValid(Value list) { return list != nullptr; }
  void Close(Value list) const { (void)client->BackupFree(list); }
  const EdbBackupClient* client = nullptr;
};
using ScopedEdbList = ScopedGeneric<EdbListTraits>;

}  // namespace tarvex
