// BackupFree: every list of EDBBCLI.DLL comes back here. A list freed twice, or a pointer the
// library never handed out, is the client's fault; nothing is freed then.
#include <cstdio>

#include "platform/edb_api.h"
#include "simulator/allocations.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/edb_server.h"
#include "simulator/export_guard.h"
#include "simulator/trace.h"

using namespace tarvex::sim;
using namespace tarvex::sim::edb;

extern "C" TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL BackupFree(void* list) {
  return GuardCall(kInternal, [&]() -> int32_t {
    if (!list) return 0;
    BlockKind kind = BlockKind::kDatabaseNames;
    std::filesystem::path directory;
    auto freed = Allocations::Instance().Free(
        list, {BlockKind::kDatabaseNames, BlockKind::kBackupLogs, BlockKind::kLocations}, &kind,
        &directory);
    // A pointer that names no server is reported to the server this process spoke to last.
    if (directory.empty()) directory = LastServer();
    int32_t result = freed == Allocations::FreeResult::kFreed ? 0 : kInvalidParameter;
    if (directory.empty()) return result;
    TraceLine line("BackupFree");
    line.Ptr("list", list).Result(result);
    if (freed == Allocations::FreeResult::kFreed) line.Str("kind", BlockKindName(kind));
    TraceCall(directory, kLibrary, line);
    char address[32];
    std::snprintf(address, sizeof address, "%p", list);
    switch (freed) {
      case Allocations::FreeResult::kFreed:
        break;
      case Allocations::FreeResult::kDoubleFree:
        TraceClientFault(directory, kLibrary, 0, client_fault::kDoubleFree,
                         std::string("BackupFree(") + address + ")");
        break;
      case Allocations::FreeResult::kForeign:
        TraceClientFault(directory, kLibrary, 0, client_fault::kForeignFree,
                         std::string("BackupFree(") + address + ")");
        break;
      case Allocations::FreeResult::kWrongKind:
        TraceClientFault(directory, kLibrary, 0, client_fault::kWrongFree,
                         std::string("BackupFree(") + address + ") of a " + BlockKindName(kind));
        break;
    }
    return result;
  });
}
