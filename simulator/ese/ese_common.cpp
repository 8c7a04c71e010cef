/*
 * Holds what the exported calls share: one table of contexts for backups and one for restores, a
 * source of file handles, and the opening of a server by name.
 */
#include <atomic>

#include "simulator/ese/ese_library.h"

namespace tarvex::sim::ese {

HandleTable<BackupConversation>& BackupContexts() {
  static HandleTable<BackupConversation> table(0x5E1);
  return table;
}

HandleTable<RestoreConversation>& RestoreContexts() {
  static HandleTable<RestoreConversation> table(0x5E2);
  return table;
}

// The handles are numbers dressed as pointers and must not be dereferenced. The first is
// 0x5E300000, the next 0x5E300010; the atomic add keeps them distinct between threads.
const void* NextFileHandle() {
  static std::atomic<uintptr_t> next{(uintptr_t{0x5E3} << 20)};
  return reinterpret_cast<const void*>(next.fetch_add(16));
}

int32_t OpenServer(const char16_t* name, std::string_view call, TraceLine& line, Server* server) {
  if (!name) return kInvalidParameter;
  std::string detail;
  switch (Server::Open(std::u16string_view(name), server, &detail)) {
    case ServerError::kNone: break;
    case ServerError::kBadDescription: return kBadDescription;
    default: return kServerNotFound;
  }
  if (server->description().kind != ServerKind::kExchange2000) {
    TraceCall(server->directory(), kLibrary, line.Result(kNotExchange2000));
    return kNotExchange2000;
  }
  // Faults are met only after the kind check, so a call to a server of the wrong kind never
  // reaches Enter.
  FaultPlan faults(server->description().faults, server->directory());
  CallFaults hit = faults.Enter(call);
  if (hit.fail) {
    // A fault code of 0 would read as success, so it is replaced by kInjected.
    int32_t code = hit.code ? static_cast<int32_t>(hit.code) : kInjected;
    TraceCall(server->directory(), kLibrary, line.Result(code));
    return code;
  }
  return 0;
}

}  // namespace tarvex::sim::ese
